// The fonts of metafile pictures: the font Qt draws each face with, looked up once while a cache
// holds it (a picture may name thousands), and glyph indices turned into characters through the
// character map of the font file (built once per font the machine has).

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <iterator>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QRawFont>
#include <QSet>
#include <QXmlStreamReader>

#include "platform/ui/UiMetafile_p.h"

namespace {

using ui_detail::TResolvedFont;
using TGlyphMap = std::vector<char16_t>;

// Each glyph of a font to its first character, or 0. Built from every character of the basic
// plane the font has.
TGlyphMap GlyphMap(const QRawFont& raw)
{
    QString all;
    all.reserve(0xFFFE);
    for (char16_t c = 0x20; c < 0xFFFE; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            all.append(QChar(c));
    const QList<quint32> glyphs = raw.glyphIndexesForString(all);
    TGlyphMap map;
    for (qsizetype i = 0; i < glyphs.size() && i < all.size(); ++i) {
        const quint32 g = glyphs[i];
        if (g == 0 || g > 0xFFFF)
            continue;
        if (g >= map.size())
            map.resize(g + 1, 0);
        if (!map[g])
            map[g] = all[i].unicode();
    }
    return map;
}

// A cache that forgets the entry used longest ago once it holds `bound` entries.
template <class TValue, class TKey = QString>
class TRecentlyUsed {
public:
    explicit TRecentlyUsed(size_t bound) : FBound(bound) {}
    TValue* Find(const TKey& key)
    {
        const auto it = FIndex.constFind(key);
        if (it == FIndex.constEnd())
            return nullptr;
        FOrder.splice(FOrder.begin(), FOrder, it.value());
        return &FOrder.front().second;
    }
    TValue& Insert(const TKey& key, TValue value)
    {
        FOrder.emplace_front(key, std::move(value));
        FIndex.insert(key, FOrder.begin());
        if (FOrder.size() > FBound) {
            FIndex.remove(FOrder.back().first);
            FOrder.pop_back();
        }
        return FOrder.front().second;
    }

private:
    using TEntries = std::list<std::pair<TKey, TValue>>;
    size_t FBound;
    TEntries FOrder;
    QHash<TKey, typename TEntries::iterator> FIndex;
};

// The font Qt draws a face with, in a weight and slant.
QFont FontOf(const QString& face, int weight, bool italic)
{
    QFont font(face);
    font.setWeight(QFont::Weight(std::clamp(weight <= 0 ? 400 : weight, 1, 1000)));
    font.setItalic(italic);
    return font;
}

QString FontKey(const QString& face, int weight, bool italic)
{
    return face + u'\n' + QString::number(weight) + QChar(italic ? u'i' : u'-');
}

// A family name as fontconfig compares names: case and blanks left out.
QString FamilyKey(QStringView family)
{
    QString key = family.toString().toCaseFolded();
    key.remove(u' ');
    return key;
}

// The families the machine has, under every name fontconfig and Qt know them by.
QSet<QString> KnownFamilies()
{
    QSet<QString> known;
    FcPattern* all = FcPatternCreate();
    FcObjectSet* names = FcObjectSetBuild(FC_FAMILY, nullptr);
    if (FcFontSet* fonts = FcFontList(nullptr, all, names)) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8* name = nullptr;
            for (int k = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, k, &name) == FcResultMatch; ++k)
                known.insert(FamilyKey(QString::fromUtf8(reinterpret_cast<const char*>(name))));
        }
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(names);
    FcPatternDestroy(all);
    for (const QString& family : QFontDatabase::families()) {
        const qsizetype foundry = family.indexOf(u" [");
        known.insert(FamilyKey(foundry < 0 ? QStringView(family) : QStringView(family).left(foundry)));
    }
    return known;
}

// Whether Qt takes a face as one family name as it is: not empty, no list of families, no foundry,
// no quotes, no blanks around it.
bool PlainFamily(const QString& face)
{
    static const QString special = QStringLiteral(",[]\"'");
    return !face.isEmpty() && face == face.trimmed()
        && std::none_of(face.begin(), face.end(), [](QChar c) { return special.contains(c); });
}

// The names fontconfig's configuration treats apart: the words of its files (the families its
// rules test and its aliases name), as fontconfig compares names, and those its rules look for
// within a name. A name none of them is or holds, which the machine lacks, comes through the
// rules as any other such name does: the same substitutes, less the name itself.
class TConfigNames {
public:
    TConfigNames()
    {
        FcStrList* files = FcConfigGetConfigFiles(nullptr);
        while (FcChar8* file = files ? FcStrListNext(files) : nullptr) {
            const QString name = QString::fromUtf8(reinterpret_cast<const char*>(file));
            if (QFileInfo(name).isFile() && !Read(name))
                FRead = false;
        }
        if (files)
            FcStrListDone(files);
        else
            FRead = false;
    }
    /// Whether a family name (one the machine lacks) is none the configuration treats apart.
    /// Only printable ASCII names are taken so (other letters fold in fontconfig otherwise than
    /// in Qt).
    bool Unnamed(const QString& face) const
    {
        if (!FRead || !std::all_of(face.begin(), face.end(), [](QChar c) { return c >= u' ' && c <= u'~'; }))
            return false;
        const QString key = FamilyKey(face);
        return !FNamed.contains(key)
            && std::none_of(FWithin.begin(), FWithin.end(), [&key](const QString& w) { return key.contains(w); });
    }

private:
    bool Read(const QString& name)
    {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QXmlStreamReader xml(&file);
        int within = 0; // how deep in a test that looks within names
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                const QStringView compare = xml.attributes().value(QLatin1String("compare"));
                if (within > 0 || (xml.name() == u"test" && compare.endsWith(u"contains")))
                    ++within;
            } else if (token == QXmlStreamReader::EndElement) {
                if (within > 0)
                    --within;
            } else if (token == QXmlStreamReader::Characters && !xml.isWhitespace()) {
                const QString key = FamilyKey(xml.text().trimmed());
                FNamed.insert(key);
                if (within > 0)
                    FWithin.push_back(key);
            }
        }
        return !xml.hasError();
    }

    QSet<QString> FNamed;
    std::vector<QString> FWithin;
    bool FRead = true;
};

// What fontconfig makes of a face the machine lacks, as Qt asks it for the face's substitutes
// (the family in a slant and the default language), less the face itself, and the weight asked
// for. Qt draws such a face with the first font of fontconfig's list for that pattern, so faces
// with the same substitutes come to the same font; working them out costs far less than the
// sorted list of every font.
struct TSubstitutes {
    std::shared_ptr<FcPattern> Pattern;
    size_t Hash = 0;
    int Weight = 0;
    bool operator==(const TSubstitutes& other) const
    {
        return Hash == other.Hash && Weight == other.Weight && FcPatternEqual(Pattern.get(), other.Pattern.get());
    }
};
size_t qHash(const TSubstitutes& s, size_t seed = 0) { return qHashMulti(seed, s.Hash, s.Weight); }

TSubstitutes SubstitutesOf(const QString& face, int weight, bool italic)
{
    static const QByteArray language = [] {
        FcPattern* defaults = FcPatternCreate();
        FcDefaultSubstitute(defaults);
        FcChar8* lang = nullptr;
        QByteArray out;
        if (FcPatternGetString(defaults, FC_LANG, 0, &lang) == FcResultMatch)
            out = reinterpret_cast<const char*>(lang);
        FcPatternDestroy(defaults);
        return out;
    }();
    const QByteArray name = face.toUtf8();
    std::shared_ptr<FcPattern> p(FcPatternCreate(), FcPatternDestroy);
    FcPatternAddString(p.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    FcPatternAddInteger(p.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (!language.isEmpty())
        FcPatternAddString(p.get(), FC_LANG, reinterpret_cast<const FcChar8*>(language.constData()));
    FcConfigSubstitute(nullptr, p.get(), FcMatchPattern);
    FcDefaultSubstitute(p.get());
    // The face's own name leaves the list where it stands first, as it mostly does. A name that
    // stays (elsewhere, or in another case) only makes the face's substitutes its own.
    FcChar8* first = nullptr;
    if (FcPatternGetString(p.get(), FC_FAMILY, 0, &first) == FcResultMatch
        && std::strcmp(reinterpret_cast<const char*>(first), name.constData()) == 0)
        FcPatternRemove(p.get(), FC_FAMILY, 0);
    return {p, FcPatternHash(p.get()), weight};
}

// The fonts faces come to and their glyph maps. A face is looked up once while the cache holds
// it (a picture may name thousands): a face the machine has through Qt, one it lacks through what
// fontconfig substitutes for it, so Qt resolves it once per distinct substitute list; the faces
// the machine lacks and its configuration does not name share one answer per weight and slant,
// without asking fontconfig. The fonts a picture names but the machine lacks share their
// substitute's map, so a map is built once per font the machine has.
class TFontCache {
public:
    TResolvedFont Resolve(const QString& face, int weight, bool italic)
    {
        const std::lock_guard<std::mutex> guard(FLock);
        return Entry(face, weight, italic).font;
    }
    // Whether the machine has a family of that name (false without an application: no fonts).
    bool Has(const QString& face)
    {
        const std::lock_guard<std::mutex> guard(FLock);
        if (!qGuiApp)
            return false;
        if (!FKnown) {
            FKnown = KnownFamilies();
            FConfigNames.emplace();
        }
        return FKnown->contains(FamilyKey(face));
    }
    // The map of the font file Qt draws the face with in that weight and slant.
    std::shared_ptr<const TGlyphMap> Map(const QString& face, int weight, bool italic)
    {
        const std::lock_guard<std::mutex> guard(FLock);
        const QString key = Entry(face, weight, italic).file;
        if (const auto* built = FMaps.Find(key))
            return *built;
        const QRawFont raw = QRawFont::fromFont(FontOf(face, weight, italic));
        return FMaps.Insert(key, std::make_shared<const TGlyphMap>(raw.isValid() ? GlyphMap(raw) : TGlyphMap()));
    }

private:
    struct TEntry {
        TResolvedFont font;
        QString file; // the font's family and style: which file Qt draws it from
    };
    TEntry& Entry(const QString& face, int weight, bool italic)
    {
        const QString key = FontKey(face, weight, italic);
        if (TEntry* known = FByFace.Find(key))
            return *known;
        // Without an application Qt has no fonts: nothing is shared then.
        TSubstitutes substitutes;
        if (qGuiApp && !FKnown) {
            FKnown = KnownFamilies();
            FConfigNames.emplace();
        }
        const std::pair<int, bool> style {weight, italic};
        bool unnamed = false;
        if (qGuiApp && PlainFamily(face) && !FKnown->contains(FamilyKey(face))) {
            unnamed = FConfigNames->Unnamed(face);
            if (auto it = FUnnamed.find(style); unnamed && it != FUnnamed.end())
                return FByFace.Insert(key, it->second);
            substitutes = SubstitutesOf(face, weight, italic);
            if (TEntry* known = FBySubstitutes.Find(substitutes)) {
                if (unnamed)
                    FUnnamed.emplace(style, *known);
                return FByFace.Insert(key, *known);
            }
        }
        const QRawFont raw = QRawFont::fromFont(FontOf(face, weight, italic));
        TEntry entry;
        if (raw.isValid()) {
            entry.font.Family = raw.familyName();
            entry.font.Symbol = QFontDatabase::writingSystems(entry.font.Family).contains(QFontDatabase::Symbol);
            entry.file = entry.font.Family + u'\n' + raw.styleName();
        }
        if (substitutes.Pattern && raw.isValid())
            FBySubstitutes.Insert(substitutes, entry);
        if (unnamed && raw.isValid())
            FUnnamed.emplace(style, entry);
        return FByFace.Insert(key, std::move(entry));
    }

    std::mutex FLock;
    std::optional<QSet<QString>> FKnown;
    std::optional<TConfigNames> FConfigNames;
    std::map<std::pair<int, bool>, TEntry> FUnnamed; // by weight and slant
    TRecentlyUsed<TEntry> FByFace {16384};
    TRecentlyUsed<TEntry, TSubstitutes> FBySubstitutes {1024};
    TRecentlyUsed<std::shared_ptr<const TGlyphMap>> FMaps {256};
};

TFontCache& Fonts()
{
    static TFontCache cache;
    return cache;
}

} // namespace

namespace ui_detail {

TResolvedFont ResolveFont(const QString& face, int weight, bool italic) { return Fonts().Resolve(face, weight, italic); }

QString DrawnFace(int charset, const QString& face)
{
    // Faces whose codes are the Symbol font's, its letters and relations where Symbol has them.
    static const char16_t* const symbolCoded[] = {u"Euclid Symbol", u"MT Symbol"};
    constexpr int kSymbolCharset = 2;
    if (charset != kSymbolCharset
        || std::none_of(std::begin(symbolCoded), std::end(symbolCoded),
            [&face](const char16_t* f) { return face.compare(QStringView(f), Qt::CaseInsensitive) == 0; })
        || Fonts().Has(face))
        return face;
    return QStringLiteral("Symbol");
}

QString GlyphText(const QString& face, int weight, bool italic, const std::vector<uint16_t>& glyphs)
{
    const std::shared_ptr<const TGlyphMap> map = Fonts().Map(face, weight, italic);
    QString text;
    text.reserve(qsizetype(glyphs.size()));
    for (const uint16_t g : glyphs)
        text.append(g < map->size() && (*map)[g] ? QChar((*map)[g]) : QChar(u' '));
    return text;
}

} // namespace ui_detail
