/*
 * Makes readable type names from run-time type information and carries out the steps of the
 * interface cast.
 */
#include "framework/core/object/object.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace peru {

String typeName(const std::type_info& type)
{
    int status = 0;
    // The demangler allocates its result with malloc, so the holder must release it with free, not
    // delete.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                    std::free);
    if (status == 0 && demangled)
        return String(std::string(demangled.get()));
    return String(std::string(type.name()));
}

String CObject::toString() const
{
    return typeName(typeid(*this)) + String(" object");
}

namespace detail {

void* castStep(IBase* object, const std::type_info& type, bool followDelegate, void* (*tryCast)(IBase*))
{
    if (!object)
        return nullptr;
    IBase* delegate = nullptr;
    AggregateNode* aggregates = nullptr;
    if (!object->getInterfaceInfo(type, delegate, aggregates))
        return nullptr;
    // The delegate's answer is final: when it fails, neither this object nor its aggregates are
    // tried.
    if (delegate && followDelegate)
        return castStep(delegate, type, true, tryCast);
    if (void* result = tryCast(object))
        return result;
    for (AggregateNode* node = aggregates; node; node = node->next) {
        // Delegates of aggregates are ignored; an aggregate naming its owner as delegate would
        // otherwise recurse without end.
        if (void* result = castStep(node->object, type, false, tryCast))
            return result;
    }
    return nullptr;
}

} // namespace detail
} // namespace peru
