// Typed tables of named values and their XML text.
#include "engine/nvx/core.h"

#include "engine/common/text.h"

extern "C" {
#include <libavutil/rational.h>
}

#include <charconv>
#include <cmath>
#include <cstring>

using namespace nvx;

// Linear search in insertion order. The pointer is good only until an entry is added or removed;
// key must not be NULL, which tableArg makes sure of for the C functions.
nvx::Value* nvx_table::find(const char* key)
{
    for (auto& [k, v] : entries)
        if (k == key)
            return &v;
    return nullptr;
}

namespace {

nvx_table* tableArg(NVXTable t, const char* key, const char* fn)
{
    auto* table = checked<nvx_table>(t, Kind::Table, fn);
    if (table && !key) {
        fail(table->context, "%s: no key given", fn);
        return nullptr;
    }
    return table;
}

// Replacing a value keeps the entry's place, so keys stay unique and nvx_tableGetKeyAt and the XML
// show them in the order they were first set.
int32_t store(nvx_table* table, const char* key, Value v)
{
    if (Value* existing = table->find(key))
        *existing = std::move(v);
    else
        table->entries.emplace_back(key, std::move(v));
    return 1;
}

// Every setter: check the table and key, build the value (false: refused, error set), store it.
template <class Build> int32_t setValue(NVXTable t, const char* key, const char* fn, const Build& build)
{
    nvx_table* table = tableArg(t, key, fn);
    if (!table)
        return 0;
    try {
        // The value is built apart from the table and stored last, so a refused or throwing build
        // leaves the earlier entry untouched.
        Value v;
        if (!build(table, v))
            return 0;
        return store(table, key, std::move(v));
    } catch (...) {
        failException(table->context, fn);
    }
    return 0;
}

// The value under key, or nullptr (an ordinary answer; the last error stays as it is).
const Value* lookup(nvx_table* table, const char* key)
{
    const Value* v = table->find(key);
    return v;
}

// Every getter: check the table and key, find the value (nullptr with the error set).
const Value* valueArg(NVXTable t, const char* key, const char* fn, nvx_table*& table)
{
    table = tableArg(t, key, fn);
    // A missing key gives nullptr without a message from here, and the getters pass that on as 0
    // or nullptr.
    return table ? lookup(table, key) : nullptr;
}

// A value that must be of one type; what names the type in the error.
const Value* typedArg(NVXTable t, const char* key, const char* fn, Value::Type type, const char* what)
{
    nvx_table* table = nullptr;
    const Value* v = valueArg(t, key, fn, table);
    // Only a present value of another type is an error; a missing key falls through as a plain
    // nullptr.
    if (v && v->type != type) {
        fail(table->context, "%s: \"%s\" is not %s", fn, key, what);
        return nullptr;
    }
    return v;
}

// Tells whether needle is haystack itself or sits anywhere below it, following nested tables depth
// first.
bool contains(nvx_table* haystack, const nvx_table* needle, int depth = 0)
{
    if (haystack == needle)
        return true;
    if (depth > 64)
        return true; // deeper than any real table: treat as a cycle rather than recurse on
    for (auto& [k, v] : haystack->entries)
        if (v.type == Value::Table && contains(static_cast<nvx_table*>(v.obj), needle, depth + 1))
            return true;
    return false;
}

void escape(std::string& out, const std::string& text)
{
    for (char c : text) {
        if (const char* entity = kestrel::common::xmlEntity(c))
            out += entity;
        else
            out += c;
    }
}

template <class T> void number(std::string& out, T v)
{
    char buf[64];
    // to_chars ignores the locale, so the decimal separator is always a point, and a double gets
    // the shortest text that reads back as the same value. 64 bytes are ample for that and for any
    // int64.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

const char* typeName(Value::Type t)
{
    switch (t) {
    case Value::Int:
        return "int";
    case Value::Double:
        return "double";
    case Value::Fract:
        return "fract";
    case Value::String:
        return "string";
    case Value::Table:
        return "table";
    case Value::Data:
        return "data";
    }
    return "";
}

// Appends to out and calls itself for nested tables, so a whole tree ends up in one string without
// temporary copies.
void toXml(std::string& out, const nvx_table* table)
{
    out += "<table>";
    for (auto& [key, v] : table->entries) {
        out += "<value key=\"";
        escape(out, key);
        out += "\" type=\"";
        out += typeName(v.type);
        out += "\">";
        switch (v.type) {
        case Value::Int:
            number(out, v.i);
            break;
        case Value::Double:
            number(out, v.d);
            break;
        case Value::Fract:
            // A zero whole part is left out: 1 and 1/2 gives "1 1/2", while 0 and 3/4 gives "3/4".
            if (v.i != 0) {
                number(out, v.i);
                out += ' ';
            }
            number(out, v.num);
            out += '/';
            number(out, v.den);
            break;
        case Value::String:
            escape(out, v.s);
            break;
        case Value::Table:
            toXml(out, static_cast<const nvx_table*>(v.obj));
            break;
        case Value::Data:
            // Only the byte count is written, not the bytes, so data can't be restored from this
            // text.
            number(out, static_cast<const nvx_data*>(v.obj)->size);
            break;
        }
        out += "</value>";
    }
    out += "</table>";
}

} // namespace

void nvx::appendXmlEscaped(std::string& out, const std::string& text)
{
    escape(out, text);
}

extern "C" {

NVXTable nvx_newTable(NVXContext ctx) noexcept
{
    try {
        // A NULL context is accepted; only a non-NULL handle of the wrong kind is refused.
        if (ctx && !checked<nvx_context>(ctx, Kind::Context, __func__))
            return nullptr;
        return new nvx_table(ctx);
    } catch (...) {
        failException(ctx, __func__);
    }
    return nullptr;
}

int32_t nvx_tableSetString(NVXTable t, const char* key, const char* utf8) noexcept
{
    return setValue(t, key, __func__, [&](nvx_table*, Value& v) {
        v.type = Value::String;
        // NULL is stored as an empty string, so the key exists afterwards and nvx_tableGetString
        // returns "" rather than nullptr.
        v.s = utf8 ? utf8 : "";
        return true;
    });
}

int32_t nvx_tableSetInt(NVXTable t, const char* key, int64_t value) noexcept
{
    return setValue(t, key, __func__, [&](nvx_table*, Value& v) {
        v.type = Value::Int;
        v.i = value;
        return true;
    });
}

int32_t nvx_tableSetDouble(NVXTable t, const char* key, double value) noexcept
{
    return setValue(t, key, __func__, [&](nvx_table*, Value& v) {
        v.type = Value::Double;
        v.d = value;
        return true;
    });
}

int32_t nvx_tableSetFract(NVXTable t, const char* key, int64_t whole, int64_t num, int64_t den) noexcept
{
    return setValue(t, key, __func__, [&](nvx_table* table, Value& v) {
        // Refused here because the getters divide by den; in nvx_tableGetInt that is an integer
        // division, where zero would be undefined behaviour. The fraction is otherwise stored as
        // given, so 2/4 stays 2/4.
        if (den == 0) {
            fail(table->context, "nvx_tableSetFract: \"%s\" has a zero denominator", key);
            return false;
        }
        v.type = Value::Fract;
        v.i = whole;
        v.num = num;
        v.den = den;
        return true;
    });
}

// Accepts three kinds of object: the content of a value object is copied in, while a table or data
// object is shared. Later changes made through the nested table's own handle therefore show up in
// this table too.
int32_t nvx_tableSet(NVXTable t, const char* key, NVXValue value) noexcept
{
    Object* o = asObject(value);
    return setValue(t, key, __func__, [&](nvx_table* table, Value& v) {
        if (o && o->kind == Kind::Value) {
            v = static_cast<nvx_value*>(o)->value;
        } else if (o && o->kind == Kind::Table) {
            auto* nested = static_cast<nvx_table*>(o);
            // If A already holds B, setting A into B asks whether B is found in A; it is, so the
            // call fails before a loop can form. Setting a table into itself is caught by the
            // first comparison in contains.
            if (contains(nested, table)) {
                fail(table->context, "nvx_tableSet: \"%s\" would make the table contain itself", key);
                return false;
            }
            v.type = Value::Table;
            v.obj = o;
            // The entry takes its own reference, so the caller still owns, and still has to
            // release, the handle it passed.
            o->addRef();
        } else if (o && o->kind == Kind::Data) {
            v.type = Value::Data;
            v.obj = o;
            o->addRef();
        } else {
            fail(table->context, "nvx_tableSet: \"%s\": not a value", key);
            return false;
        }
        return true;
    });
}

int32_t nvx_tableSetData(NVXTable t, const char* key, NVXData data) noexcept
{
    nvx_table* table = tableArg(t, key, __func__);
    // The kind is checked before handing over to nvx_tableSet, which would otherwise accept a
    // table or value handle passed as data.
    if (!table || !checked<nvx_data>(data, Kind::Data, __func__))
        return 0;
    return nvx_tableSet(t, key, reinterpret_cast<NVXValue>(data));
}

// Returns 1 if an entry went and 0 if there was none. Later keys move down one index: after
// removing b from a, b, c, key 1 is c, so a loop over nvx_tableGetKeyAt must not advance after a
// removal.
int32_t nvx_tableRemove(NVXTable t, const char* key) noexcept
{
    nvx_table* table = tableArg(t, key, __func__);
    if (!table)
        return 0;
    for (auto it = table->entries.begin(); it != table->entries.end(); ++it) {
        if (it->first == key) {
            table->entries.erase(it);
            return 1;
        }
    }
    return 0;
}

int32_t nvx_tableHas(NVXTable t, const char* key) noexcept
{
    nvx_table* table = tableArg(t, key, __func__);
    return table && table->find(key) ? 1 : 0;
}

// Converts any numeric type to an integer. out is written only on success and may be NULL to test
// whether the conversion works.
int32_t nvx_tableGetInt(NVXTable t, const char* key, int64_t* out) noexcept
{
    nvx_table* table = nullptr;
    const Value* v = valueArg(t, key, __func__, table);
    if (!v)
        return 0;
    int64_t result;
    switch (v->type) {
    case Value::Int:
        result = v->i;
        break;
    // The limit lies just below 2^63, about 9.22e18, so the cast below is always defined. The
    // comparison is negated because every comparison with NaN is false.
    case Value::Double:
        // Outside int64 (or NaN) there is no honest integer.
        if (!(std::fabs(v->d) < 9.2e18)) {
            fail(table->context, "nvx_tableGetInt: \"%s\" = %g does not fit an integer", key, v->d);
            return 0;
        }
        // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
        result = static_cast<int64_t>(v->d);
        break;
    case Value::Fract: {
        // The sum is formed in 128 bits because whole plus quotient can exceed 64, as can
        // INT64_MIN divided by -1. For 2 and 7/2 the quotient is cut to 3 and the result is 5.
        __int128 whole = static_cast<__int128>(v->i) + static_cast<__int128>(v->num) / v->den;
        if (whole > INT64_MAX || whole < INT64_MIN) {
            fail(table->context, "nvx_tableGetInt: \"%s\" does not fit an integer", key);
            return 0;
        }
        result = static_cast<int64_t>(whole);
        break;
    }
    default:
        fail(table->context, "nvx_tableGetInt: \"%s\" is a %s", key, v->type == Value::String ? "string" : "table");
        return 0;
    }
    if (out)
        *out = result;
    return 1;
}

int32_t nvx_tableGetDouble(NVXTable t, const char* key, double* out) noexcept
{
    nvx_table* table = nullptr;
    const Value* v = valueArg(t, key, __func__, table);
    if (!v)
        return 0;
    double result;
    switch (v->type) {
    case Value::Int:
        // Integers beyond 2^53 may be rounded, as a double has only 53 significant bits.
        result = static_cast<double>(v->i);
        break;
    case Value::Double:
        result = v->d;
        break;
    case Value::Fract:
        // Both parts are converted before dividing, so 1 and 1/2 gives 1.5 instead of losing the
        // fraction to integer division.
        result = static_cast<double>(v->i) + static_cast<double>(v->num) / static_cast<double>(v->den);
        break;
    default:
        fail(table->context, "nvx_tableGetDouble: \"%s\" is not a number", key);
        return 0;
    }
    if (out)
        *out = result;
    return 1;
}

int32_t nvx_tableGetFract(NVXTable t, const char* key, int64_t* whole, int64_t* num, int64_t* den) noexcept
{
    nvx_table* table = nullptr;
    const Value* v = valueArg(t, key, __func__, table);
    if (!v)
        return 0;
    // The defaults make an integer a complete fraction: 5 comes back as whole 5 and 0/1, so
    // callers can divide by den without a special case.
    int64_t w = 0, n = 0, d = 1;
    switch (v->type) {
    case Value::Int:
        w = v->i;
        break;
    case Value::Double: {
        // av_d2q answers NaN and infinity with a zero denominator, so they are refused first.
        if (!std::isfinite(v->d)) {
            fail(table->context, "nvx_tableGetFract: \"%s\" is not finite", key);
            return 0;
        }
        // Finds a close fraction with terms limited to 1000000. The whole part stays 0 and is not
        // split off: 2.5 comes back as 0 and 5/2.
        AVRational q = av_d2q(v->d, 1000000);
        n = q.num;
        d = q.den;
        break;
    }
    case Value::Fract:
        w = v->i;
        n = v->num;
        d = v->den;
        break;
    default:
        fail(table->context, "nvx_tableGetFract: \"%s\" is not a number", key);
        return 0;
    }
    if (whole)
        *whole = w;
    if (num)
        *num = n;
    if (den)
        *den = d;
    return 1;
}

// The text is borrowed from the table and is valid only until the entry is replaced or removed or
// the table goes away; copy it to keep it longer.
const char* nvx_tableGetString(NVXTable t, const char* key) noexcept
{
    const Value* v = typedArg(t, key, __func__, Value::String, "a string");
    return v ? v->s.c_str() : nullptr;
}

NVXTable nvx_tableGetTable(NVXTable t, const char* key) noexcept
{
    const Value* v = typedArg(t, key, __func__, Value::Table, "a table");
    // No reference is added: the nested table is borrowed, so the caller must not release it, and
    // must add a reference to keep it beyond this entry.
    return v ? static_cast<nvx_table*>(v->obj) : nullptr;
}

int32_t nvx_tableGetData(NVXTable t, const char* key, const uint8_t** ptr, size_t* size) noexcept
{
    const Value* v = typedArg(t, key, __func__, Value::Data, "data");
    if (!v)
        return 0;
    auto* d = static_cast<nvx_data*>(v->obj);
    // Hands out the data object's own pointer without copying, so the bytes must not be used after
    // that object is gone. Either output may be NULL.
    if (ptr)
        *ptr = d->ptr;
    if (size)
        *size = d->size;
    return 1;
}

NVXTable nvx_tableClone(NVXTable t) noexcept
{
    auto* table = checked<nvx_table>(t, Kind::Table, __func__);
    if (!table)
        return nullptr;
    try {
        auto* copy = new nvx_table(table->context);
        // If copying the entries throws, the half-made table is released here, and the outer
        // handler then reports the failure.
        try {
            copy->entries = table->entries;
        } catch (...) {
            copy->release();
            throw;
        }
        return copy;
    } catch (...) {
        failException(table->context, __func__);
    }
    return nullptr;
}

int32_t nvx_tableGetKeyCount(NVXTable t) noexcept
{
    auto* table = checked<nvx_table>(t, Kind::Table, __func__);
    return table ? static_cast<int32_t>(table->entries.size()) : 0;
}

// Keys come in insertion order from 0 to count - 1. An index outside that range gives nullptr
// without setting an error, and the returned text is borrowed from the entry.
const char* nvx_tableGetKeyAt(NVXTable t, int32_t index) noexcept
{
    auto* table = checked<nvx_table>(t, Kind::Table, __func__);
    if (!table)
        return nullptr;
    if (index < 0 || static_cast<size_t>(index) >= table->entries.size())
        return nullptr;
    return table->entries[static_cast<size_t>(index)].first.c_str();
}

NVXString nvx_tableToXMLString(NVXContext ctx, NVXTable t) noexcept
{
    auto* table = checked<nvx_table>(t, Kind::Table, __func__);
    if (!table)
        return nullptr;
    try {
        std::string out;
        toXml(out, table);
        return new nvx_string(std::move(out));
    } catch (...) {
        // The error goes to the given context, or to the table's own when ctx is NULL.
        failException(ctx ? ctx : table->context, __func__);
    }
    return nullptr;
}

} // extern "C"
