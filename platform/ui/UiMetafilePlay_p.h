#pragma once
// What the metafile player offers the picture that holds the records: their play onto a painter,
// and the load check's play that draws nothing. The player itself (UiMetafilePlayer_p.h) stays
// behind these, so that an edit of its device context rebuilds only its own sources.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <QRectF>
#include <QString>

class QPainter;

namespace ui_detail {

/// What the load check's play of a picture finds: why the picture is refused (none: it can be
/// drawn), a Windows metafile's frame, and when asked the characters of each text the records
/// draw. The play passes over what only draws.
struct TMfCheck {
    enum TFault { None, Damaged, TooManySaves } Fault = None;
    /// The bytes played: the records before the first one the walk found damaged.
    size_t End = 0;
    /// A Windows metafile's records that map its frame onto the picture as Windows does, played
    /// before its own, and the frame in the units they then draw in (what they draw when no
    /// window gives it).
    std::string Mapping;
    QRectF Frame;
    std::vector<QString>* Texts = nullptr;
    uint64_t Searched = 0; // the slots up to each new object's, added up where the player picks them
};

/// Plays an enhanced metafile's records (checked by PrepareEnhanced and CheckEnhanced) into `target`.
void PlayEnhanced(const std::string& bytes, QPainter* painter, const QRectF& target);
/// The load check's play of an enhanced metafile's records (up to `check.End`, whose framing
/// PrepareEnhanced checked), nothing drawn: the saved states, the pictures within the records.
void CheckEnhanced(const std::string& bytes, TMfCheck& check);

/// Plays a Windows metafile's records (checked by PrepareWindows and CheckWindows), after the
/// records `mapping` that map its frame: the part `frame` of what they draw is drawn into `target`.
void PlayWindows(const std::string& bytes, const std::string& mapping, const QRectF& frame, QPainter* painter,
    const QRectF& target);
/// The load check's play of a Windows metafile's records (up to `check.End`), nothing drawn: the
/// saved states, the objects, the pictures within the records; and the frame (`check.Mapping`,
/// `check.Frame`): the window in force at the first drawing record, or else what the records draw
/// (measured in a second play, after the mapping).
void CheckWindows(const std::string& bytes, TMfCheck& check);

} // namespace ui_detail
