// The exit statuses of talvek.
#ifndef SORT_STATUS_H
#define SORT_STATUS_H

inline constexpr int STATUS_OK = 0;       // sorted, or the usage text was asked for or shown
inline constexpr int STATUS_FAILURE = 1;  // a pass ran out of memory or table slots; an I/O error
inline constexpr int STATUS_USAGE = 2;    // a command-line or redirection error

#endif  // SORT_STATUS_H
