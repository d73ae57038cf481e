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

#include <exception>
#include <sstream>
#include <string>
#include <utility>

namespace vyr {

  class Exception : public std::exception {
  public:
    explicit Exception(std::string category) : category_(std::move(category)) {}
    Exception(std::string category, const std::string& message) : category_(std::move(category)), message_(message) {}

    Exception(const Exception& other) : std::exception(other), category_(other.category_), message_(other.message_) {}
    Exception& operator=(const Exception& other) {
      category_ = other.category_;
      message_ = other.message_;
      what_.clear();
      return *this;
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
    mutable std::string what_;
  };

}  // namespace vyr

namespace edm {

  namespace errors {
    enum ErrorCodes {
      Other = 1,
      StdException,
      Unknown,
      ProductNotFound,
      InsertFailure,
      Configuration,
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
