/*
 * Supplies the aero setters that several control classes have in common, and the test that tells
 * them whether a repaint is worthwhile. KVR_AERO_SETTERS defines member functions, so the class
 * must declare them along with the matching fields, and the macro may be expanded only once per
 * class in the whole program. A setter ignores an equal value and otherwise stores it, even when
 * nothing is repainted, so the next paint picks it up. A new draw style repaints unconditionally;
 * the focus colour does so only for an enabled control, and the three disabled colours only for a
 * disabled one.
 */
#pragma once
// Helpers shared by the sources of the custom-drawn controls.

#include "lib/controls/Kvrcbox.h"

namespace kvr_detail {

/// True when a change of an aero colour shows now: the control is not loading or designed,
/// is showing, and is enabled (`forEnabled`) or disabled (not `forEnabled`).
inline bool ColorChangeShows(const TControl* c, bool forEnabled)
{
    // The state is fetched once and tested for both flags. While a form is loading, its properties
    // arrive one after another, and a repaint for each would be wasted; the control is painted
    // with the final values when it first shows.
    const TComponentState st = c->ComponentState();
    // The last comparison picks the colours in use: a call with false on an enabled control gives
    // false, as the disabled colours are not on screen then. When the control is disabled later,
    // the stored colour is used by that paint. The combo box also calls this directly, with false,
    // for its disabled background flag, which follows the same rule.
    return !st.Contains(csLoading) && !st.Contains(csDesigning) && c->Showing() && c->Enabled() == forEnabled;
}

} // namespace kvr_detail

/// The aero setters of a control class: store a changed value and invalidate when it shows.
#define KVR_AERO_SETTERS(Class)                                                                   \
    void Class::SetControlDrawStyle(TKVRControlDrawStyle v)                                       \
    {                                                                                             \
        if (v == FControlDrawStyle)                                                               \
            return;                                                                               \
        FControlDrawStyle = v;                                                                    \
        Invalidate();                                                                             \
    }                                                                                             \
    void Class::SetAeroColorFocusFrame(TColor v)                                                  \
    {                                                                                             \
        if (v == FAeroColorFocusFrame)                                                            \
            return;                                                                               \
        FAeroColorFocusFrame = v;                                                                 \
        if (kvr_detail::ColorChangeShows(this, true))                                             \
            Invalidate();                                                                         \
    }                                                                                             \
    void Class::SetAeroColorDisabledBk(TColor v)                                                  \
    {                                                                                             \
        if (v == FAeroColorDisabledBk)                                                            \
            return;                                                                               \
        FAeroColorDisabledBk = v;                                                                 \
        if (kvr_detail::ColorChangeShows(this, false))                                            \
            Invalidate();                                                                         \
    }                                                                                             \
    void Class::SetAeroColorDisabledText(TColor v)                                                \
    {                                                                                             \
        if (v == FAeroColorDisabledText)                                                          \
            return;                                                                               \
        FAeroColorDisabledText = v;                                                               \
        if (kvr_detail::ColorChangeShows(this, false))                                            \
            Invalidate();                                                                         \
    }                                                                                             \
    void Class::SetAeroColorDisabledFrame(TColor v)                                               \
    {                                                                                             \
        if (v == FAeroColorDisabledFrame)                                                         \
            return;                                                                               \
        FAeroColorDisabledFrame = v;                                                              \
        if (kvr_detail::ColorChangeShows(this, false))                                            \
            Invalidate();                                                                         \
    }
