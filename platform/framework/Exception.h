#ifndef PLATFORM_FRAMEWORK_EXCEPTION_H
#define PLATFORM_FRAMEWORK_EXCEPTION_H

// The exceptions of the system and of the framework.
//
//   throw vyr::Exception("BadConfiguration") << "threshold " << t << " is negative";
//   throw edm::Exception(edm::errors::Configuration) << "...";
//
// A vyr::Exception carries a category word and a message built by streaming; what() gives
// "category: message". edm::Exception is the framework's form, whose category is the name of
// one of the framework's error codes.
//
// Where a message's text is fixed (callers compare it), the place it concerns (file, record,
// job entry) goes into the context, lines of their own that the job runner prints after it:
//
//   throw vyr::Exception("BadGeometryFile", "Error reading ...").addContext("in 'f.txt', record 3");

#include <exception>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vyr {

  class Exception : public std::exception {
  public:
    explicit Exception(std::string category) : category_(std::move(category)) {}
    Exception(std::string category, const std::string& message) : category_(std::move(category)), message_(message) {}

    Exception(const Exception& other)
        : std::exception(other), category_(other.category_), message_(other.message_), context_(other.context_) {}
    Exception& operator=(const Exception& other) {
      category_ = other.category_;
      message_ = other.message_;
      context_ = other.context_;
      what_.clear();
      return *this;
    }

    // Lines that say where the error is, kept apart from the message.
    const std::vector<std::string>& context() const { return context_; }
    Exception& addContext(std::string line) & {
      context_.push_back(std::move(line));
      return *this;
    }
    Exception&& addContext(std::string line) && {
      context_.push_back(std::move(line));
      return std::move(*this);
    }

    const std::string& category() const { return category_; }
    const std::string& message() const { return message_; }
    const char* what() const noexcept override {
      what_ = category_ + ": " + message_;
      return what_.c_str();
    }

    template <typename T>
    Exception& operator<<(const T& value) & {
      std::ostringstream os;
      os << value;
      message_ += os.str();
      return *this;
    }
    template <typename T>
    Exception&& operator<<(const T& value) && {
      *this << value;
      return std::move(*this);
    }

  private:
    std::string category_;
    std::string message_;
    std::vector<std::string> context_;
    mutable std::string what_;
  };

}  // namespace vyr

namespace edm {

  namespace errors {
    // The framework's error codes (a configuration error is 8009).
    enum ErrorCodes {
      Other = 8001,
      StdException = 8002,
      Unknown = 8003,
      ProductNotFound = 8006,
      InsertFailure = 8008,
      Configuration = 8009,
      LogicError,
      UnimplementedFeature,
      InvalidReference,
      NullPointerError,
      EventCorruption,
      ScheduleExecutionFailure,
      FileInPathError,
      FileOpenError,
      FileReadError,
      FileWriteError,
      NotFound,
      FormatIncompatibility
    };
    const char* codeName(ErrorCodes code);
  }  // namespace errors

  class Exception : public vyr::Exception {
  public:
    explicit Exception(errors::ErrorCodes code) : vyr::Exception(errors::codeName(code)), code_(code) {}
    Exception(errors::ErrorCodes code, const std::string& message)
        : vyr::Exception(errors::codeName(code), message), code_(code) {}

    errors::ErrorCodes categoryCode() const { return code_; }

    template <typename T>
    Exception& operator<<(const T& value) & {
      vyr::Exception::operator<<(value);
      return *this;
    }
    template <typename T>
    Exception&& operator<<(const T& value) && {
      vyr::Exception::operator<<(value);
      return std::move(*this);
    }

  private:
    errors::ErrorCodes code_;
  };

}  // namespace edm

#endif
