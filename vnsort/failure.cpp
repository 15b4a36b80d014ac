/*
 * Builds the Failure text from a name and an errno value.
 */
#include "vnsort/failure.h"

#include <cstring>

namespace vnsort {

Failure SystemFailure(const std::string& name, int error) { return Failure(name + ": " + std::strerror(error)); }

}  // namespace vnsort
