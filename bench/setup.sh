# Sourced by the benchmark scripts.
#
# install_missing PACKAGE...: installs with apt-get those of the Debian
# packages named that are not there yet, each told by a file, a command or
# the locale it brings.
install_missing() {
  missing=""
  for package in "$@"; do
    case $package in
      hunspell-vi) [ -f /usr/share/hunspell/vi_VN.dic ] ;;
      manpages-vi) [ -d /usr/share/man/vi/man1 ] ;;
      time) [ -x /usr/bin/time ] ;;
      libbenchmark-dev) [ -f /usr/include/benchmark/benchmark.h ] ;;
      libicu-dev) [ -f /usr/include/unicode/ucol.h ] ;;
      locales-all) LC_ALL=vi_VN.UTF-8 locale charmap 2>/dev/null | grep -qx UTF-8 ;;
      *) command -v "$package" >/dev/null 2>&1 ;;
    esac || missing="$missing $package"
  done
  if [ -n "$missing" ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
  fi
}
