#include "profile/IniRewrite.h"

#include "profile/IniScanner.h"

#include <QIODevice>

#include <algorithm>
#include <optional>
#include <string_view>

namespace {

constexpr qint64 kCopyChunk = 64 * 1024;

// Where the written keys of one section go.
struct TSectionPlace {
    std::string_view Name;
    bool Found{false};
    qint64 InsertAt{0};
    bool NeedsBreak{false}; // the line before InsertAt ends without a line break
};

// What the first pass learns of the old file.
struct TPlan {
    std::vector<TSectionPlace> Sections; // each written section once
    std::vector<std::size_t> SectionOf;  // per write
    std::vector<bool> KeyFound;          // per write
    std::size_t NameLimit{1};
    qint64 TextStart{0};
    qint64 NewSectionsAt{0};
    bool NewSectionsNeedBreak{false};
    // The file ends in a "[" that nothing closes: it would take a header
    // that follows, line breaks and all, for its own name.
    bool OpenBracketAtEnd{false};
    std::string_view LineBreak{"\n"};
};

std::optional<std::size_t> SectionNamed(const TPlan& plan, const TBoundedText& name)
{
    for (std::size_t s = 0; s < plan.Sections.size(); ++s)
        if (IsIniName(name, plan.Sections[s].Name))
            return s;
    return std::nullopt;
}

std::optional<std::size_t> UnnamedSection(const TPlan& plan)
{
    for (std::size_t s = 0; s < plan.Sections.size(); ++s)
        if (plan.Sections[s].Name.empty())
            return s;
    return std::nullopt;
}

// Keys before any header belong to the section without a name, which every
// file therefore has: its new keys go at the start unless it has some.
void PlaceUnnamedSection(TPlan& plan)
{
    if (const std::optional<std::size_t> unnamed = UnnamedSection(plan)) {
        plan.Sections[*unnamed].Found = true;
        plan.Sections[*unnamed].InsertAt = plan.TextStart;
    }
}

TPlan PlanFor(const std::vector<TIniWrite>& writes)
{
    TPlan plan;
    for (const TIniWrite& w : writes) {
        std::size_t s = 0;
        while (s < plan.Sections.size() && !IsSameIniName(plan.Sections[s].Name, w.Section))
            ++s;
        if (s == plan.Sections.size())
            plan.Sections.push_back({w.Section});
        plan.SectionOf.push_back(s);
        plan.NameLimit = std::max({plan.NameLimit, w.Section.size() + 1, w.Key.size() + 1});
    }
    plan.KeyFound.assign(writes.size(), false);
    return plan;
}

// Which written section the tokens are in: keys before any header belong to
// the section without a name. The first appearance of a section is where
// its new keys go.
class TSectionTracker {
public:
    explicit TSectionTracker(const TPlan& plan) : m_plan(plan), m_seen(plan.Sections.size(), false)
    {
        m_current = UnnamedSection(plan);
        if (m_current)
            m_seen[*m_current] = true;
    }

    // A header; returns whether the section appears here for the first time.
    bool Enter(const TIniToken& token)
    {
        m_current = token.Kind == TIniTokenKind::Section ? SectionNamed(m_plan, token.Name) : std::nullopt;
        m_firstPart = m_current && !m_seen[*m_current];
        if (m_current)
            m_seen[*m_current] = true;
        return m_firstPart;
    }
    std::optional<std::size_t> Current() const { return m_current; }
    bool FirstPart() const { return m_firstPart; }

private:
    const TPlan& m_plan;
    std::vector<bool> m_seen;
    std::optional<std::size_t> m_current;
    bool m_firstPart{true};
};

// The write for this key token in the current section, if any.
std::optional<std::size_t> WriteFor(const TPlan& plan, const std::vector<TIniWrite>& writes,
                                    std::optional<std::size_t> section, const TIniToken& token)
{
    if (!section)
        return std::nullopt;
    for (std::size_t w = 0; w < writes.size(); ++w)
        if (plan.SectionOf[w] == *section && IsIniName(token.Name, writes[w].Key))
            return w;
    return std::nullopt;
}

void MarkAfter(const TIniToken& token, qint64& at, bool& needsBreak)
{
    at = token.Next;
    needsBreak = token.Next == token.End;
}

bool LearnPlaces(QIODevice& source, qint64 size, const std::vector<TIniWrite>& writes, TPlan& plan)
{
    TIniScanner scanner(source, size);
    plan.TextStart = scanner.TextStart();
    PlaceUnnamedSection(plan);
    TSectionTracker tracker(plan);
    // The block of comment lines that opens the file, and the last line
    // that is neither blank nor a comment.
    qint64 openingEnd = plan.TextStart;
    bool openingNeedsBreak = false;
    bool inOpening = true;
    std::optional<qint64> contentEnd;
    bool contentNeedsBreak = false;

    TIniToken token;
    while (scanner.Next(token, plan.NameLimit)) {
        if (token.Kind == TIniTokenKind::Key)
            scanner.FinishKey(token, 0);
        const bool comment = token.Kind == TIniTokenKind::Comment;
        inOpening = inOpening && comment && token.Start == token.LineStart && token.LineStart == openingEnd;
        if (inOpening)
            MarkAfter(token, openingEnd, openingNeedsBreak);
        if (!comment) {
            contentEnd.emplace();
            MarkAfter(token, *contentEnd, contentNeedsBreak);
            plan.OpenBracketAtEnd = token.Kind == TIniTokenKind::BadSection && token.Name.Empty();
        }
        switch (token.Kind) {
        case TIniTokenKind::Section:
        case TIniTokenKind::BadSection:
            if (tracker.Enter(token)) {
                TSectionPlace& place = plan.Sections[*tracker.Current()];
                place.Found = true;
                MarkAfter(token, place.InsertAt, place.NeedsBreak);
            }
            break;
        case TIniTokenKind::Key:
            if (const std::optional<std::size_t> w = WriteFor(plan, writes, tracker.Current(), token))
                plan.KeyFound[*w] = true;
            if (tracker.Current() && tracker.FirstPart()) {
                TSectionPlace& place = plan.Sections[*tracker.Current()];
                MarkAfter(token, place.InsertAt, place.NeedsBreak);
            }
            break;
        case TIniTokenKind::Comment:
        case TIniTokenKind::Other:
            break;
        }
    }
    plan.NewSectionsAt = contentEnd ? *contentEnd : openingEnd;
    plan.NewSectionsNeedBreak = contentEnd ? contentNeedsBreak : openingNeedsBreak;
    if (!scanner.FirstLineBreak().empty())
        plan.LineBreak = scanner.FirstLineBreak();
    return !scanner.Failed();
}

// The old file's bytes into the new one, in order, some passed over.
class TCopier {
public:
    TCopier(QIODevice* source, QIODevice& out, qint64 from) : m_source(source), m_out(out), m_from(from) {}

    // Copies the old bytes up to offset.
    void To(qint64 offset)
    {
        if (!m_source || offset <= m_from)
            return;
        // The scanner reads the same device ahead of us: come back to where
        // it stands.
        const qint64 resume = m_source->pos();
        m_ok = m_ok && m_source->seek(m_from);
        std::vector<char> chunk(static_cast<std::size_t>(std::min(kCopyChunk, offset - m_from)));
        while (m_ok && m_from < offset) {
            const qint64 wanted = std::min(static_cast<qint64>(chunk.size()), offset - m_from);
            const qint64 got = m_source->read(chunk.data(), wanted);
            m_ok = got == wanted && m_out.write(chunk.data(), got) == got;
            m_from += got;
        }
        m_ok = m_ok && m_source->seek(resume);
    }
    // Leaves out the old bytes up to offset.
    void Skip(qint64 offset) { m_from = std::max(m_from, offset); }
    void Write(std::string_view text)
    {
        const auto size = static_cast<qint64>(text.size());
        m_ok = m_ok && m_out.write(text.data(), size) == size;
    }
    bool Ok() const { return m_ok; }

private:
    QIODevice* m_source;
    QIODevice& m_out;
    qint64 m_from;
    bool m_ok{true};
};

void WriteKey(TCopier& copier, std::string_view key, std::string_view value)
{
    copier.Write(key);
    copier.Write("=");
    copier.Write(value);
}

// Whatever the plan puts at offset: first the missing keys of sections whose
// first appearance ends there, then the sections the file lacks.
void InsertAt(qint64 offset, const TPlan& plan, const std::vector<TIniWrite>& writes, TCopier& copier)
{
    // Everything inserted at one offset follows the same line.
    bool lineOpen = false;
    for (const TSectionPlace& place : plan.Sections)
        lineOpen = lineOpen || (place.Found ? place.InsertAt == offset && place.NeedsBreak
                                            : plan.NewSectionsAt == offset && plan.NewSectionsNeedBreak);
    const auto startLine = [&] {
        if (lineOpen)
            copier.Write(plan.LineBreak);
        lineOpen = false;
    };
    const auto writeMissingKeys = [&](std::size_t section) {
        for (std::size_t w = 0; w < writes.size(); ++w) {
            if (plan.SectionOf[w] != section || plan.KeyFound[w])
                continue;
            startLine();
            WriteKey(copier, writes[w].Key, writes[w].Value);
            copier.Write(plan.LineBreak);
        }
    };

    for (std::size_t s = 0; s < plan.Sections.size(); ++s)
        if (plan.Sections[s].Found && plan.Sections[s].InsertAt == offset)
            writeMissingKeys(s);
    if (plan.NewSectionsAt != offset)
        return;
    bool firstNew = true;
    for (std::size_t s = 0; s < plan.Sections.size(); ++s) {
        const TSectionPlace& place = plan.Sections[s];
        if (place.Found)
            continue;
        // Closed, it is a header of no consequence: nothing follows it.
        if (firstNew && plan.OpenBracketAtEnd)
            copier.Write("]");
        firstNew = false;
        startLine();
        if (offset > plan.TextStart)
            copier.Write(plan.LineBreak);
        copier.Write("[");
        copier.Write(place.Name);
        copier.Write("]");
        copier.Write(plan.LineBreak);
        writeMissingKeys(s);
    }
}

bool CopyWithWrites(QIODevice* source, qint64 size, const std::vector<TIniWrite>& writes, TPlan& plan,
                    QIODevice& out)
{
    TCopier copier(source, out, plan.TextStart);
    // The offsets at which something is inserted, in order.
    std::vector<qint64> inserts;
    for (const TSectionPlace& place : plan.Sections)
        inserts.push_back(place.Found ? place.InsertAt : plan.NewSectionsAt);
    std::sort(inserts.begin(), inserts.end());
    inserts.erase(std::unique(inserts.begin(), inserts.end()), inserts.end());
    auto nextInsert = inserts.begin();
    const auto insertUpTo = [&](qint64 offset) {
        for (; nextInsert != inserts.end() && *nextInsert <= offset; ++nextInsert) {
            copier.To(*nextInsert);
            InsertAt(*nextInsert, plan, writes, copier);
        }
    };

    bool scanned = true;
    if (source) {
        TIniScanner scanner(*source, size);
        TSectionTracker tracker(plan);
        std::vector<bool> written(writes.size(), false);
        TIniToken token;
        while (scanner.Next(token, plan.NameLimit)) {
            if (token.Kind == TIniTokenKind::Key)
                scanner.FinishKey(token, 0);
            insertUpTo(token.LineStart);
            if (token.Kind == TIniTokenKind::Section || token.Kind == TIniTokenKind::BadSection) {
                tracker.Enter(token);
                continue;
            }
            const std::optional<std::size_t> w = WriteFor(plan, writes, tracker.Current(), token);
            if (token.Kind != TIniTokenKind::Key || !w)
                continue;
            if (written[*w]) {
                copier.To(token.LineStart);
                copier.Skip(token.Next);
            } else {
                copier.To(token.Start);
                // The key as the file spells it.
                WriteKey(copier, token.Name.Text(), writes[*w].Value);
                copier.Skip(token.End);
                written[*w] = true;
            }
        }
        scanned = !scanner.Failed();
    }
    insertUpTo(size);
    copier.To(size);
    return scanned && copier.Ok();
}

} // namespace

bool RewriteIni(QIODevice* source, qint64 size, const std::vector<TIniWrite>& writes, QIODevice& out)
{
    TPlan plan = PlanFor(writes);
    PlaceUnnamedSection(plan);
    if (source) {
        if (!source->seek(0) || !LearnPlaces(*source, size, writes, plan) || !source->seek(0))
            return false;
    }
    return CopyWithWrites(source, size, writes, plan, out);
}
