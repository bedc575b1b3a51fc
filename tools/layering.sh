#!/usr/bin/env bash
# Fails when a source file includes from a layer above its own. The layers, from the bottom:
#   core     data/, ui/main/core/    standard C++, the SQLite C API and libxlsxwriter (C)
#   import   import/                 the core
#   widgets  ui/ (but ui/main/core/) the core, the import, Qt
#   program  app/                    everything below
#   tools/layering.sh [source folder]
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root"

# Sets `layer` to the layer of a path.
layer_of() {
    case "$1" in
        ui/main/core/* | data/*) layer=core ;;
        import/*) layer=import ;;
        ui/*) layer=widgets ;;
        app/*) layer=program ;;
        *) layer=other ;;
    esac
}

# What each layer may include: the project's folders by layer, and whether Qt.
allowed() {
    local from="$1" to="$2"
    case "$from:$to" in
        core:core | import:core | import:import | widgets:core | widgets:import | widgets:widgets | program:*) return 0 ;;
        *) return 1 ;;
    esac
}

files=()
while IFS= read -r file; do
    layer_of "$file"
    [ "$layer" = other ] || files+=("$file")
done < <(git ls-files 'data/*' 'ui/*' 'import/*' 'app/*' 2>/dev/null | grep -E '\.(h|cpp)$' ||
         find data ui import app -name '*.h' -o -name '*.cpp')

faults=0
include_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"]'
while IFS= read -r hit; do
    file="${hit%%:*}"
    rest="${hit#*:}"
    line="${rest%%:*}"
    [[ "${rest#*:}" =~ $include_pattern ]] || continue
    target="${BASH_REMATCH[1]}"
    layer_of "$file"
    from="$layer"
    if [[ "$target" == Q* || "$target" == Qt*/* ]]; then
        if [ "$from" = core ] || [ "$from" = import ]; then
            echo "$file:$line: the $from layer includes Qt ($target)"
            faults=$((faults + 1))
        fi
        continue
    fi
    [ -e "$target" ] || continue # a system or generated header
    layer_of "$target"
    to="$layer"
    [ "$to" = other ] && continue
    if ! allowed "$from" "$to"; then
        echo "$file:$line: the $from layer includes $target from the $to layer above it"
        faults=$((faults + 1))
    fi
done < <(grep -nHE '^[[:space:]]*#[[:space:]]*include' "${files[@]}")

if ((faults)); then
    echo "layering.sh: $faults includes against the layers" >&2
    exit 1
fi
echo "layering.sh: every include goes down or across"
