// The base of the service's errors: like the system's own, an exception carries its message
// text (Windows-1250, often Polish) and callers catch it at thread boundaries.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace orvix {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    // Windows-1250 text, as shown to users and written to ZWLOG.
    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }
    // The class name a script or a log line shows ("Exception", "EDatabaseError", ...).
    virtual const char* ClassName() const noexcept { return "Exception"; }

private:
    std::string message_;
};

// For catch blocks that take any std::exception: the class name and the text a log line shows.
inline std::string ExceptionClassName(const std::exception& e) {
    auto* ex = dynamic_cast<const Exception*>(&e);
    return ex ? ex->ClassName() : "Exception";
}
inline std::string ExceptionText(const std::exception& e) {
    auto* ex = dynamic_cast<const Exception*>(&e);
    return ex ? ex->Message() : std::string(e.what());
}

}  // namespace orvix
