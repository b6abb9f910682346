/*
 * Holds JSON as a tree of Value nodes whose numbers keep their written text and whose object
 * members stay in arrival order, and moves that tree to and from text through rapidjson. Parsing
 * runs rapidjson's event reader, with numbers delivered as text, into Builder, which keeps a stack
 * of open containers and a stack of pending keys. Writing walks the tree recursively into a
 * compact Writer and emits numbers as raw text.
 */
#include "platform/text/Json.h"

#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace json {

Value Value::boolean(bool b)
{
    Value v;
    v.kind_ = b ? Kind::True : Kind::False;
    return v;
}

Value Value::number(QString text)
{
    Value v;
    v.kind_ = Kind::Number;
    v.text_ = std::move(text);
    return v;
}

Value Value::string(QString text)
{
    Value v;
    v.kind_ = Kind::String;
    v.text_ = std::move(text);
    return v;
}

Value Value::array()
{
    Value v;
    v.kind_ = Kind::Array;
    return v;
}

Value Value::object()
{
    Value v;
    v.kind_ = Kind::Object;
    return v;
}

QString Value::text() const
{
    switch (kind_) {
    case Kind::Null: return QStringLiteral("null");
    case Kind::False: return QStringLiteral("false");
    case Kind::True: return QStringLiteral("true");
    case Kind::Number:
    case Kind::String: return text_;
    case Kind::Array:
    case Kind::Object: break;
    }
    return {};
}

const Value* Value::find(const QString& name) const
{
    // Linear search, exact case, first match; a value that is no object has no members, so it
    // gives nullptr.
    for (const Member& m : members_)
        if (m.name == name)
            return &m.value;
    return nullptr;
}

Value& Value::add(QString name, Value v)
{
    if (kind_ != Kind::Object)
        throw TypeError();
    members_.push_back({std::move(name), std::move(v)});
    // The reference stays valid only until the next add on this value, because push_back may move
    // the vector's elements.
    return members_.back().value;
}

Value& Value::append(Value v)
{
    if (kind_ != Kind::Array)
        throw TypeError();
    items_.push_back(std::move(v));
    return items_.back();
}

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void write(const Value& v, Writer& w)
{
    switch (v.kind()) {
    case Kind::Null: w.Null(); break;
    case Kind::False: w.Bool(false); break;
    case Kind::True: w.Bool(true); break;
    case Kind::Number: {
        const QByteArray raw = v.text().toUtf8();
        // RawValue copies the stored text as it is, so "12.50" goes out as 12.50, not as a
        // reformatted double.
        w.RawValue(raw.constData(), raw.size(), rapidjson::kNumberType);
        break;
    }
    case Kind::String: {
        const QByteArray s = v.text().toUtf8();
        w.String(s.constData(), s.size());
        break;
    }
    case Kind::Array:
        w.StartArray();
        for (const Value& item : v.items())
            write(item, w);
        w.EndArray();
        break;
    case Kind::Object:
        w.StartObject();
        // Members, duplicates included, go out in stored order.
        for (const Member& m : v.members()) {
            const QByteArray k = m.name.toUtf8();
            w.Key(k.constData(), k.size());
            write(m.value, w);
        }
        w.EndObject();
        break;
    }
}

// Builds the tree from the reader's events; numbers arrive as their raw text.
struct Builder : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Builder> {
    std::vector<Value> open;
    std::vector<QString> keys;
    std::optional<Value> root;

    // With no open container the value becomes the root; inside an object it takes the most recent
    // pending key, inside an array it is appended.
    bool put(Value v)
    {
        if (open.empty()) {
            root = std::move(v);
        } else if (open.back().isObject()) {
            // Keys form a stack because of nesting: for {"a":{"b":1}} the key "a" waits under "b"
            // until the inner object closes and is put.
            open.back().add(std::move(keys.back()), std::move(v));
            keys.pop_back();
        } else {
            open.back().append(std::move(v));
        }
        return true;
    }
    bool close()
    {
        // A finished container leaves the stack and is put into its parent, or becomes the root.
        Value v = std::move(open.back());
        open.pop_back();
        return put(std::move(v));
    }

    bool Null() { return put(Value()); }
    bool Bool(bool b) { return put(Value::boolean(b)); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool)
    {
        // The copy flag is ignored because the text is copied into a QString at once.
        return put(Value::number(QString::fromUtf8(s, n)));
    }
    bool String(const char* s, rapidjson::SizeType n, bool)
    {
        return put(Value::string(QString::fromUtf8(s, n)));
    }
    bool Key(const char* s, rapidjson::SizeType n, bool)
    {
        keys.push_back(QString::fromUtf8(s, n));
        return true;
    }
    bool StartObject()
    {
        open.push_back(Value::object());
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray()
    {
        open.push_back(Value::array());
        return true;
    }
    bool EndArray(rapidjson::SizeType) { return close(); }
};

} // namespace

QString Value::compact() const
{
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    write(*this, w);
    return QString::fromUtf8(buffer.GetString(), static_cast<qsizetype>(buffer.GetSize()));
}

std::optional<Value> parse(const QByteArray& utf8)
{
    QByteArray text = utf8;
    // A UTF-8 byte-order mark is dropped before rapidjson sees the text.
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    Builder builder;
    rapidjson::Reader reader;
    // StringStream reads up to the terminating NUL, which QByteArray's data always has.
    rapidjson::StringStream stream(text.constData());
    // Without the stop-when-done flag, text after the root value is also an error.
    if (reader.Parse<rapidjson::kParseNumbersAsStringsFlag>(stream, builder).IsError())
        return std::nullopt;
    return std::move(builder.root);
}

std::optional<Value> parse(const QString& text)
{
    return parse(text.toUtf8());
}

} // namespace json
