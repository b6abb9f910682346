#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>
#include <vector>

// JSON values as the shops send them: members keep their order and duplicate names,
// numbers keep their text as written ("12.50" stays "12.50").
namespace json {

enum class Kind { Null, False, True, Number, String, Array, Object };

// Raised when a value is used as a kind it is not (an array read as an object).
class TypeError : public std::runtime_error {
public:
    TypeError() : std::runtime_error("Ungültige Typumwandlung") {}
};

struct Member;

class Value {
public:
    Value() = default; // null
    static Value boolean(bool b);
    static Value number(QString text);
    static Value string(QString text);
    static Value array();
    static Value object();

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }
    bool isObject() const { return kind_ == Kind::Object; }
    bool isArray() const { return kind_ == Kind::Array; }
    bool isString() const { return kind_ == Kind::String; }

    // The value's own text: a string's content, a number as written, "true"/"false",
    // "null", and an empty text for an object or an array.
    QString text() const;

    const std::vector<Member>& members() const { return members_; }
    const std::vector<Value>& items() const { return items_; }
    // The first member of that exact name, or nullptr (also for a value that is no object).
    const Value* find(const QString& name) const;

    Value& add(QString name, Value v);
    Value& append(Value v);

    // Compact JSON text (no blanks), numbers as written.
    QString compact() const;

private:
    Kind kind_ = Kind::Null;
    QString text_;
    std::vector<Member> members_;
    std::vector<Value> items_;
};

struct Member {
    QString name;
    Value value;
};

// Parses a UTF-8 JSON text (a leading byte-order mark is skipped); nullopt when it is no JSON.
std::optional<Value> parse(const QByteArray& utf8);
std::optional<Value> parse(const QString& text);

} // namespace json
