/* An engine as old ones are: the real engine's archive with only the viewer's entry points
   exported (oldengine.map), so none of those that confine SQL input can be found. */
int okun_old_engine_hidden; /* a library needs a source of its own */
