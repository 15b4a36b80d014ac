// The exit statuses of vnsort, as a Unix sort has them.
#ifndef VNSORT_STATUS_H
#define VNSORT_STATUS_H

namespace vnsort {

inline constexpr int VNSORT_OK = 0;        // sorted, merged, dumped, or the input was in order
inline constexpr int VNSORT_DISORDER = 1;  // -c or -C found a line out of order
inline constexpr int VNSORT_TROUBLE = 2;   // a command-line error, or reading or writing failed

}  // namespace vnsort

#endif  // VNSORT_STATUS_H
