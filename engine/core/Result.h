// A value or an error text. I/O, JSON and image decoding return it; the caller tests it.
// Exceptions never cross module boundaries.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace engine {

struct Error {
    std::string message;
    // The system's error number behind an I/O failure (ENOSPC, EIO ...); 0 when there is none.
    int error_number { 0 };
};

template<class T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_data(std::move(value)) { }
    Result(Error error) : m_data(std::move(error)) { }

    bool ok() const { return std::holds_alternative<T>(m_data); }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<T>(m_data); }
    const T& value() const& { return std::get<T>(m_data); }
    T&& value() && { return std::get<T>(std::move(m_data)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Empty text when ok().
    const std::string& error() const
    {
        static const std::string none;
        return ok() ? none : std::get<Error>(m_data).message;
    }
    // The failure's errno; 0 when ok() or when the failure was not the system's.
    int error_number() const { return ok() ? 0 : std::get<Error>(m_data).error_number; }

private:
    std::variant<T, Error> m_data;
};

template<>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error.message)), m_error_number(error.error_number), m_ok(false) { }
    static Result success() { return {}; }

    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    const std::string& error() const { return m_error; }
    int error_number() const { return m_error_number; }

private:
    std::string m_error;
    int m_error_number { 0 };
    bool m_ok { true };
};

}
