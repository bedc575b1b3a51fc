#include "ui/main/gridkeystrokes.h"

#include <QKeyEvent>

std::vector<TRxDBGridKeyStroke> defaultGridKeyStrokes()
{
    using enum TRxDBGridCommand;
    return {
        {rxgcShowFindDlg, 16454, true},          // Ctrl+F
        {rxgcShowColumnsDlg, 16471, true},       // Ctrl+W
        {rxgcShowFilterDlg, 16468, true},        // Ctrl+T
        {rxgcShowSortDlg, 16467, true},          // Ctrl+S
        {rxgcShowQuickFilter, 16465, true},      // Ctrl+Q
        {rxgcHideQuickFilter, 16456, true},      // Ctrl+H
        {rxgcSelectAll, 16449, true},            // Ctrl+A
        {rxgcDeSelectAll, 16429, true},          // Ctrl+Insert
        {rxgcInvertSelection, 16426, true},      // Ctrl+Print
        {rxgcOptimizeColumnsWidth, 16427, true}, // Ctrl+Execute
    };
}

std::optional<QKeyCombination> shortCutToKey(std::uint16_t shortCut)
{
    const int virtualKey = shortCut & 0xFF;
    Qt::Key key;
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        key = static_cast<Qt::Key>(virtualKey); // Qt's letter keys share these codes
    } else {
        // The other codes mean other keys than the characters of the same value: 0x2A is not
        // the asterisk but the Print key, 0x2B not the plus but Execute, 0x2D not the minus but
        // Insert.
        switch (virtualKey) {
        case 0x2A:
            key = Qt::Key_Printer;
            break;
        case 0x2B:
            key = Qt::Key_Execute;
            break;
        case 0x2D:
            key = Qt::Key_Insert;
            break;
        default:
            return std::nullopt;
        }
    }
    Qt::KeyboardModifiers modifiers;
    if (shortCut & 0x4000)
        modifiers |= Qt::ControlModifier;
    if (shortCut & 0x2000)
        modifiers |= Qt::ShiftModifier;
    if (shortCut & 0x8000)
        modifiers |= Qt::AltModifier;
    return QKeyCombination(modifiers, key);
}

namespace {

// The Latin letter on the key that carries each Cyrillic capital А..Я in the standard Russian
// layout. The commands name keys, not characters: with the Russian layout on, Ctrl+F arrives as
// Ctrl+А and must still find.
int latinKeyOfRussianLetter(int key)
{
    static constexpr char latin[32] = {
        'F', ',', 'D', 'U', 'L', 'T', ';', 'P', 'B', 'Q', 'R', 'K', 'V', 'Y', 'J', 'G', // А..П
        'H', 'C', 'N', 'E', 'A', '[', 'W', 'X', 'I', 'O', ']', 'S', 'M', '\'', '.', 'Z', // Р..Я
    };
    if (key < 0x0410 || key > 0x042F)
        return key;
    const char letter = latin[key - 0x0410];
    return letter >= 'A' && letter <= 'Z' ? letter : key;
}

int keyOf(const QKeyEvent &event)
{
    // Qt's X11 key map has no entry for the Execute key and reports it as key 0 with its keysym.
    constexpr quint32 xExecute = 0xFF62;
    if (event.key() == 0 && event.nativeVirtualKey() == xExecute)
        return Qt::Key_Execute;
    return latinKeyOfRussianLetter(event.key());
}

} // namespace

const TRxDBGridKeyStroke *findKeyStroke(std::span<const TRxDBGridKeyStroke> keyStrokes, const QKeyEvent &event)
{
    const Qt::KeyboardModifiers held = event.modifiers() & ~Qt::KeypadModifier;
    const int key = keyOf(event);
    for (const TRxDBGridKeyStroke &keyStroke : keyStrokes) {
        if (!keyStroke.Enabled)
            continue;
        const std::optional<QKeyCombination> wanted = shortCutToKey(keyStroke.ShortCut);
        if (wanted && wanted->key() == key && wanted->keyboardModifiers() == held)
            return &keyStroke;
    }
    return nullptr;
}

bool isCopyKey(const QKeyEvent &event)
{
    return keyOf(event) == Qt::Key_C && (event.modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}
