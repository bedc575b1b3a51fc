#pragma once

#include <QKeyCombination>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class QKeyEvent;

// The grid's keyboard commands.
enum class TRxDBGridCommand {
    rxgcShowFindDlg,
    rxgcShowColumnsDlg,
    rxgcShowFilterDlg,
    rxgcShowSortDlg,
    rxgcShowQuickFilter,
    rxgcHideQuickFilter,
    rxgcSelectAll,
    rxgcDeSelectAll,
    rxgcInvertSelection,
    rxgcOptimizeColumnsWidth,
};

// One entry of the grid's command table. A shortcut is a Windows virtual-key code in the low
// byte plus modifier bits: 0x4000 Ctrl, 0x2000 Shift, 0x8000 Alt.
struct TRxDBGridKeyStroke
{
    TRxDBGridCommand Command = TRxDBGridCommand::rxgcShowFindDlg;
    std::uint16_t ShortCut = 0;
    bool Enabled = true;
};

// The ten entries the grid starts with, in the order they are looked up.
[[nodiscard]] std::vector<TRxDBGridKeyStroke> defaultGridKeyStrokes();

// The Qt key and modifiers of a shortcut; nullopt for a key code that has no Qt key here.
[[nodiscard]] std::optional<QKeyCombination> shortCutToKey(std::uint16_t shortCut);

// The first enabled entry whose key is the event's key and whose modifiers are exactly the ones
// held. The keypad flag is not a held modifier: keypad keys differ by their key code already.
[[nodiscard]] const TRxDBGridKeyStroke *findKeyStroke(std::span<const TRxDBGridKeyStroke> keyStrokes,
                                                      const QKeyEvent &event);

// Whether the event is Ctrl+C, which copies the current cell: the key that carries C, whatever
// the layout sends for it (С on the Russian one).
[[nodiscard]] bool isCopyKey(const QKeyEvent &event);
