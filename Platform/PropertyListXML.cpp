// The XML property-list form. Our own codec rather than libplist's: libplist 2.2 writes unsigned integers above
// INT64_MAX as negative numbers, which must survive here.
#include "Platform/PropertyListCodecs.h"

#include <QtCore/QByteArray>
#include <QtCore/QXmlStreamReader>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Platform::PropertyListCodecs {

namespace {

using namespace std::chrono;

// ---- writing ----

// Valid UTF-8 holding only characters that XML 1.0 allows.
bool isXMLText(std::string_view s)
{
    // Each pass decodes one character and checks it. E2 82 AC, for example, starts with cp = 2 and
    // len = 3, then becomes 0x82 and finally 0x20AC, which is allowed.
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        uint32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            // A byte from 80 to BF only continues a sequence, and F8 to FF start none, so neither
            // can stand here.
            return false;
        }
        // Tested before the loop below indexes s[i + k], so a sequence cut off by the end of the
        // text is refused rather than read past.
        if (i + len > s.size())
            return false;
        for (size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Indexed by len: the smallest code point that needs that many bytes. A smaller one is an
        // overlong form. C0 80 decodes to 0 with len 2, and 0 < 0x80 refuses it. The same test
        // refuses surrogates and everything above 0x10FFFF.
        static constexpr uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        // XML 1.0 has no way to carry these, not even as a character reference, so escaping could
        // not save them. A NUL byte inside the text is refused here as well.
        if ((cp < 0x20 && cp != 0x9 && cp != 0xA && cp != 0xD) || cp == 0xFFFE || cp == 0xFFFF)
            return false;
        i += len;
    }
    return true;
}

// Going byte by byte is enough, since each byte of a multi-byte UTF-8 character is 0x80 or above
// and matches no case. Quotes stay as they are because the text only goes between tags, not into
// attributes. Escaping '>' also keeps "]]>" out of the content, where XML forbids it.
void appendEscaped(std::string& out, std::string_view s)
{
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#13;"; break; // a bare CR would come back as LF
        default: out += c;
        }
    }
}

// Finite reals as Value writes them: the shortest text that reads back to the same number.
std::string realText(const Value& real)
{
    // realFrom reads all three special words back: it drops the plus sign, and std::from_chars
    // itself knows "nan", "infinity" and a leading minus.
    const double d = real.toDouble();
    if (std::isnan(d))
        return "nan";
    if (std::isinf(d))
        return d > 0 ? "+infinity" : "-infinity";
    return real.toString();
}

// ISO 8601 in UTC, in whole seconds: the form has no fraction, and other readers refuse one (a fraction is
// still read, see dateFrom). The form holds the years 0000 to 9999: a date beyond them (a server's, say) is
// written as the nearest one it holds, so that the file reads back and the calendar arithmetic stays in range.
std::string dateText(Date date)
{
    const Date first = sys_days(year(0) / January / 1);
    // Midnight after the last day less one millisecond, which is 9999-12-31T23:59:59.999.
    const Date last = sys_days(year(9999) / December / 31) + days(1) - milliseconds(1);
    date = std::clamp(date, first, last);
    // Rounding down, not towards zero, keeps dates before 1970 right. Half a second before the
    // epoch becomes second -1, on day -1 with 86399 seconds into it, so 1969-12-31T23:59:59 is
    // written and the time of day is never negative.
    const auto secs = floor<seconds>(date);
    const auto day = floor<days>(secs);
    const year_month_day ymd(day);
    const hh_mm_ss<seconds> tod(secs - day);
    char buf[64];
    // The clamp above holds the year to four digits, so the text has 19 characters, the fixed
    // layout that dateFrom expects.
    int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02lld", static_cast<int>(ymd.year()),
                          static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                          static_cast<int>(tod.hours().count()), static_cast<int>(tod.minutes().count()),
                          static_cast<long long>(tod.seconds().count()));
    return std::string(buf, static_cast<size_t>(n)) + "Z";
}

// Builds the text in `out` by recursion over the value. After a failure `error` says why and `out`
// holds an unfinished text that must not be used.
class Writer {
public:
    std::string out;
    std::string error;

    // Writes one value on lines of its own, indented by `depth` tabs and ended by a newline.
    // Containers rely on that newline: after the last item they only indent and write the closing
    // tag.
    bool write(const Value& v, int depth)
    {
        // The root has depth 0. Reader::value applies the same bound, so a list that is written is
        // not refused for its nesting when read back.
        if (depth > maxDepth)
            return fail("nesting too deep");
        indent(depth);
        switch (v.type()) {
        case Value::Type::Absent:
            return fail("an absent value cannot be written");
        case Value::Type::Bool:
            out += v.toBool() ? "<true/>" : "<false/>";
            break;
        case Value::Type::Integer:
            out += "<integer>" + v.toString() + "</integer>"; // signed or unsigned as stored
            break;
        case Value::Type::Real:
            out += "<real>" + realText(v) + "</real>";
            break;
        case Value::Type::String:
            if (!text("string", *v.asString()))
                return false;
            break;
        case Value::Type::Data: {
            const Data& d = *v.asData();
            // The base64 text is one unbroken line. Empty data gives an empty element, which
            // dataFrom turns back into empty data.
            QByteArray raw(reinterpret_cast<const char*>(d.data()), static_cast<qsizetype>(d.size()));
            out += "<data>" + raw.toBase64().toStdString() + "</data>";
            break;
        }
        case Value::Type::Date:
            out += "<date>" + dateText(v.toDate()) + "</date>";
            break;
        case Value::Type::Array: {
            const Array& a = *v.asArray();
            if (a.empty()) {
                out += "<array/>";
                break;
            }
            out += "<array>\n";
            for (const Value& item : a)
                if (!write(item, depth + 1))
                    return false;
            indent(depth);
            out += "</array>";
            break;
        }
        case Value::Type::Dictionary: {
            const Dictionary& d = *v.asDictionary();
            if (d.empty()) {
                out += "<dict/>";
                break;
            }
            out += "<dict>\n";
            // Entries follow the iteration order of the Dictionary. The key must come right before
            // its value, since Reader::dictionary pairs them by position.
            for (const auto& [key, item] : d) {
                indent(depth + 1);
                if (!text("key", key) || !write(item, depth + 1))
                    return false;
            }
            indent(depth);
            out += "</dict>";
            break;
        }
        }
        out += '\n';
        return true;
    }

private:
    bool fail(std::string why)
    {
        error = std::move(why);
        return false;
    }

    void indent(int depth) { out.append(static_cast<size_t>(depth), '\t'); }

    bool text(const char* tag, std::string_view s)
    {
        // Checked before the tag is written. The reason names the tag, so a bad key can be told
        // from a bad string.
        if (!isXMLText(s))
            return fail(std::string("a ") + tag + " holds text that XML cannot carry");
        out += '<';
        out += tag;
        out += '>';
        appendEscaped(out, s);
        out += "</";
        out += tag;
        out += '>';
        // A string gets its newline at the end of write, but a key does not pass there and so adds
        // its own.
        if (std::string_view(tag) == "key")
            out += '\n';
        return true;
    }
};

// ---- reading ----

std::string_view trimmed(std::string_view s)
{
    const char* space = " \t\r\n";
    const size_t b = s.find_first_not_of(space);
    if (b == std::string_view::npos)
        return {};
    // A last non-space character must exist once a first one was found. For " 42 " b is 1 and the
    // last is at 2, so the length is 2 - 1 + 1 = 2.
    return s.substr(b, s.find_last_not_of(space) - b + 1);
}

// Reads a decimal integer, keeping the full range of both 64-bit types: a text with a minus goes
// through int64_t, any other through uint64_t. A number that fits neither makes std::from_chars
// report an error and is refused.
std::optional<Value> integerFrom(std::string_view s)
{
    s = trimmed(s);
    // std::from_chars takes no leading plus, so it is removed first.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') {
        int64_t n;
        auto res = std::from_chars(s.data(), s.data() + s.size(), n);
        // Stopping before the end is a failure too, so "12x" is refused and not read as 12.
        if (res.ec != std::errc() || res.ptr != s.data() + s.size())
            return std::nullopt;
        return Value(n);
    }
    uint64_t u;
    auto res = std::from_chars(s.data(), s.data() + s.size(), u);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size() || s.empty())
        return std::nullopt;
    // Only numbers that need it are kept unsigned. 9223372036854775807 is stored signed, and
    // 9223372036854775808 stays unsigned instead of turning negative.
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return Value(u);
    return Value(static_cast<int64_t>(u));
}

// std::from_chars ignores the locale, so the decimal separator is a point on every system. Text
// left over after the number is refused, as in integerFrom.
std::optional<Value> realFrom(std::string_view s)
{
    s = trimmed(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    double d;
    auto res = std::from_chars(s.data(), s.data() + s.size(), d);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size() || s.empty())
        return std::nullopt;
    return Value(d);
}

// Fixed-width unsigned field; false when it is not all digits.
bool digits(std::string_view s, size_t pos, size_t len, int& out)
{
    if (pos + len > s.size())
        return false;
    out = 0;
    for (size_t i = pos; i < pos + len; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        // "2024" grows as 2, 20, 202, 2024. The callers ask for two or four digits, so the int
        // cannot overflow.
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

// YYYY-MM-DDTHH:MM:SS[.fraction][Z]
std::optional<Value> dateFrom(std::string_view s)
{
    s = trimmed(s);
    int y, mo, d, h, mi, sec;
    // 19 is the length up to the seconds. The size is tested first, so that the indexing after it
    // stays within the text. The fields take digits only, so no sign can slip in.
    if (s.size() < 19 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' ||
        !digits(s, 0, 4, y) || !digits(s, 5, 2, mo) || !digits(s, 8, 2, d) || !digits(s, 11, 2, h) ||
        !digits(s, 14, 2, mi) || !digits(s, 17, 2, sec))
        return std::nullopt;
    size_t pos = 19;
    int ms = 0;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        const size_t start = pos;
        int scale = 100;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            // The scale runs 100, 10, 1 and then stays 0. ".0456" gives 0 + 40 + 5 + 0 = 45 ms.
            ms += (s[pos] - '0') * scale; // digits past the millisecond are dropped
            scale /= 10;
            ++pos;
        }
        if (pos == start)
            return std::nullopt;
    }
    // The time is taken as UTC with or without the Z. Anything else left over, an offset such as
    // "+02:00" included, is refused.
    if (pos < s.size() && s[pos] == 'Z')
        ++pos;
    if (pos != s.size())
        return std::nullopt;
    const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    // ok() refuses days the calendar lacks, such as 30 February. A second of 60 is let through for
    // leap seconds, and the sum below carries it over: 23:59:60 becomes midnight of the next day.
    if (!ymd.ok() || h > 23 || mi > 59 || sec > 60)
        return std::nullopt;
    return Value(Date(sys_days(ymd) + hours(h) + minutes(mi) + seconds(sec) + milliseconds(ms)));
}

std::optional<Value> dataFrom(std::string_view s)
{
    // Base64 in property lists is often wrapped and indented. The white space has to go first,
    // because the strict decoding below would refuse it like any other foreign character.
    QByteArray compact;
    compact.reserve(static_cast<qsizetype>(s.size()));
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            compact.append(c);
    auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return Value(Data(decoded.decoded.begin(), decoded.decoded.end()));
}

// Two constructs cost QXmlStreamReader quadratic time (minutes for a few megabytes) and appear in no
// property list: a tag with many attributes (each is compared with every other one; a list needs one,
// "version") and declarations inside the DOCTYPE (attribute declarations likewise). They are refused before
// the reader sees them, by one linear pass that skips comments, CDATA and processing instructions and
// looks past quoted values. The reason, or nothing when the markup is fine.
constexpr int maxAttributesPerTag = 64;

std::optional<std::string> costlyMarkup(std::string_view bytes)
{
    // What stands inside these is not markup: a '<', '=' or quote there must neither start a tag
    // nor count as an attribute.
    const std::pair<std::string_view, std::string_view> skipped[] = {
        {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
    size_t i = 0;
    while ((i = bytes.find('<', i)) != std::string_view::npos) {
        bool skip = false;
        for (const auto& [open, close] : skipped) {
            if (bytes.substr(i, open.size()) == open) {
                const size_t end = bytes.find(close, i + open.size());
                // A construct that is never closed ends the scan, and the reader is left to report
                // it.
                i = end == std::string_view::npos ? bytes.size() : end + close.size();
                skip = true;
                break;
            }
        }
        if (skip)
            continue;
        const bool doctype = bytes.substr(i, 9) == "<!DOCTYPE";
        int attributes = 0;
        // The quote character that opened the current value, or 0 outside one. While it is set,
        // '=', '[', '<' and '>' are plain text.
        char quote = 0;
        for (++i; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '=') {
                // Each '=' outside quotes counts as one attribute, so 64 pass and the 65th refuses
                // the tag.
                if (++attributes > maxAttributesPerTag)
                    return "a tag with too many attributes";
            } else if (c == '[' && doctype) {
                return "declarations inside the DOCTYPE";
            } else if (c == '>' || c == '<') {
                // Leaves i on this character, so that a '<' is found again by the outer search and
                // starts the next tag. No stretch is gone over twice, which keeps the pass linear.
                break;
            }
        }
    }
    return std::nullopt;
}

// Reads one document and is then used up. Faults found here are raised in the QXmlStreamReader
// too, so hasError() covers both its errors and ours. Each method that reads a value starts on the
// start tag and, on success, leaves the reader on the matching end tag; nextElement depends on
// this to stay at the right level.
class Reader {
public:
    explicit Reader(std::string_view bytes)
        : _xml(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())))
    {
        // Property lists use no namespaces: no time goes into resolving them, and prefixed names are refused.
        _xml.setNamespaceProcessing(false);
        // The error is raised before the first token is read, and document tests for it before it
        // reads anything.
        if (std::optional<std::string> why = costlyMarkup(bytes))
            failed(std::move(*why));
    }

    std::optional<Value> document(std::string* error)
    {
        std::optional<Value> root;
        if (!_xml.hasError() && nextElement()) {
            if (_xml.name() == u"plist") {
                if (nextElement()) {
                    root = value(0);
                    // Nothing but the closing tag may follow the one value.
                    if (root && nextElement())
                        root = failed("more than one value in <plist>");
                } else if (!_xml.hasError()) {
                    root = failed("empty <plist>");
                }
            } else {
                // The <plist> wrapper may be missing: a lone value element is then the whole list.
                root = value(0);
            }
        }
        // Reads on to the end, so that broken markup after the value refuses the list as well. An
        // error also makes atEnd() true, which ends the loop.
        while (root && !_xml.atEnd()) {
            if (_xml.readNext() == QXmlStreamReader::StartElement)
                root = failed("content after the property list");
        }
        if (_xml.hasError()) {
            // _why is empty when the parser itself found the error, and its own message is used
            // then.
            if (error)
                *error = _why.empty() ? _xml.errorString().toStdString() : _why;
            return std::nullopt;
        }
        if (!root && error)
            *error = "no property list";
        return root;
    }

private:
    QXmlStreamReader _xml;
    std::string _why;

    std::optional<Value> failed(std::string why)
    {
        // The first error stays. When stray text follows a key, nextElement raises "unexpected
        // text", and the "has no value" that dictionary then reports does not replace it. The
        // empty result lets callers write `return failed(...)`.
        if (!_xml.hasError()) {
            _why = std::move(why);
            _xml.raiseError(QString::fromStdString(_why));
        }
        return std::nullopt;
    }

    // Advances to the next start element inside the current one; false at its end tag or on error.
    bool nextElement()
    {
        while (!_xml.atEnd()) {
            switch (_xml.readNext()) {
            case QXmlStreamReader::StartElement:
                if (_xml.qualifiedName() != _xml.name()) {
                    failed("an element with a namespace prefix");
                    return false;
                }
                return true;
            case QXmlStreamReader::EndElement:
                // Children are consumed whole before this is called again, so an end tag met here
                // closes the enclosing element.
                return false;
            case QXmlStreamReader::Characters:
                if (!_xml.isWhitespace()) {
                    failed("unexpected text");
                    return false;
                }
                break;
            default:
                break;
            }
        }
        // False can mean the end tag or an error, so callers must ask hasError() before they take
        // what they gathered as complete.
        return false;
    }

    std::optional<Value> leaf(std::optional<Value> (*parse)(std::string_view), const char* what)
    {
        // Gives the text with entities resolved and moves to the end tag; a child element inside
        // raises an error. The string must outlive the parse call, which only gets a view of it.
        const std::string text = _xml.readElementText().toStdString();
        if (_xml.hasError())
            return std::nullopt;
        std::optional<Value> v = parse(text);
        if (!v)
            return failed(std::string("malformed ") + what + " \"" + text + "\"");
        return v;
    }

    // Reads the value whose start element is current, up to and including its end tag.
    std::optional<Value> value(int depth)
    {
        if (depth > maxDepth)
            return failed("nesting too deep");
        const auto name = _xml.name();
        if (name == u"dict")
            return dictionary(depth);
        if (name == u"array")
            return array(depth);
        if (name == u"string") {
            // Unlike the other leaves, a string keeps its surrounding white space.
            QString text = _xml.readElementText();
            if (_xml.hasError())
                return std::nullopt;
            return Value(text.toStdString());
        }
        if (name == u"true" || name == u"false") {
            // The name is a view of the reader's current token, so it is compared before
            // nextElement moves on.
            const bool b = name == u"true";
            if (nextElement())
                return failed("<true/> and <false/> hold nothing");
            return _xml.hasError() ? std::nullopt : std::optional<Value>(Value(b));
        }
        if (name == u"integer")
            return leaf(integerFrom, "integer");
        if (name == u"real")
            return leaf(realFrom, "real");
        if (name == u"date")
            return leaf(dateFrom, "date");
        if (name == u"data")
            return leaf(dataFrom, "data");
        return failed("unknown element <" + name.toString().toStdString() + ">");
    }

    std::optional<Value> array(int depth)
    {
        Array a;
        while (nextElement()) {
            std::optional<Value> item = value(depth + 1);
            // The inner call has already raised its error, so it is only passed up.
            if (!item)
                return std::nullopt;
            a.push_back(std::move(*item));
        }
        // Without this test an array broken off by an error would be returned with the items read
        // so far.
        if (_xml.hasError())
            return std::nullopt;
        return Value(std::move(a));
    }

    std::optional<Value> dictionary(int depth)
    {
        Dictionary d;
        while (nextElement()) {
            if (_xml.name() != u"key")
                return failed("a dictionary entry without <key>");
            // Leaves the reader on </key>, so the next start tag is that of the value.
            std::string key = _xml.readElementText().toStdString();
            if (_xml.hasError())
                return std::nullopt;
            if (!nextElement())
                return failed("the key \"" + key + "\" has no value");
            std::optional<Value> item = value(depth + 1);
            if (!item)
                return std::nullopt;
            // When a key comes twice, the later value wins.
            d.insert_or_assign(std::move(key), std::move(*item));
        }
        if (_xml.hasError())
            return std::nullopt;
        return Value(std::move(d));
    }
};

} // namespace

std::optional<Value> parseXML(std::string_view bytes, std::string* error)
{
    return Reader(bytes).document(error);
}

std::optional<std::string> writeXML(const Value& value, std::string* error)
{
    Writer w;
    w.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n";
    if (!w.write(value, 0)) {
        if (error)
            *error = w.error;
        return std::nullopt;
    }
    w.out += "</plist>\n";
    // The move is spelled out because w.out is a member, which a plain return would copy.
    return std::move(w.out);
}

} // namespace Platform::PropertyListCodecs
