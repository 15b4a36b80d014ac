// The one kind of error the engine raises: a file that could not be read,
// written, made or renamed, or memory that ran out.  Its text is what the
// command prints after "vnsort: ", one line naming the file and the
// system's reason, before it ends with status 2.
#ifndef VNSORT_FAILURE_H
#define VNSORT_FAILURE_H

#include <stdexcept>
#include <string>

namespace vnsort {

class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Returns the failure "name: the text of error" (an errno value).
Failure SystemFailure(const std::string& name, int error);

}  // namespace vnsort

#endif  // VNSORT_FAILURE_H
