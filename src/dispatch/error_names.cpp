/*
 * Reads the error from the C++ runtime, so neither function takes it as a parameter.
 */
#include "dispatch/error_names.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

QString currentErrorMessage() {
    try {
        // Rethrows the error being handled; without one, this calls std::terminate.
        throw;
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return {};
    }
}

QString currentErrorClassName() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) return {};
    int status = 0;
    // The demangled name is allocated with malloc, so free must release it.
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 ? name.get() : type->name());
}
