# Debian source packages for the scripts that build from them (sourced).
#   fetch_debian_sources DEST NAME...   downloads each NAME's source package
#       and unpacks it into DEST/NAME. A deb-src entry for the archive (the
#       same URIs, suite and key as its bookworm binary entry) is added only
#       when apt has none, and removed again afterwards.
# Needs apt.sh (as_root) and dpkg-dev.

tandrels_deb_src_list=/etc/apt/sources.list.d/tandrels-deb-src.sources

# Prints the file it added, nothing when apt had a deb-src entry already.
tandrels_add_deb_src() {
  local list="$tandrels_deb_src_list"
  if [ -f "$list" ] || grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return 0
  fi
  local entry
  entry="$(awk '
    BEGIN { RS = ""; FS = "\n" }
    /(^|\n)Suites:[^\n]*(^|[ \t])bookworm([ \t]|$|\n)/ && /(^|\n)Types:[^\n]*deb/ {
      for (i = 1; i <= NF; i++) if ($i ~ /^(URIs|Signed-By):/) print $i
      exit
    }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)"
  if [ -z "$entry" ]; then
    # One-line format: "deb [options] URI bookworm main".
    local uri
    uri="$(debian_archive_uri)" || return 1
    entry="URIs: $uri"
  fi
  echo "debsrc: adding a deb-src entry for the Debian source packages ($list, removed afterwards)" >&2
  printf 'Types: deb-src\n%s\nSuites: bookworm\nComponents: main\n' "$entry" | as_root tee "$list" >/dev/null
  as_root apt-get update -qq >&2
  echo "$list"
}

tandrels_remove_deb_src() {  # tandrels_remove_deb_src FILE
  [ -n "$1" ] || return 0
  echo "debsrc: removing the deb-src entry it added ($1)" >&2
  as_root rm -f "$1"
  as_root apt-get update -qq >&2 || true
}

fetch_debian_sources() {  # fetch_debian_sources DEST NAME...
  local dest="$1"
  shift
  local added status=0 download name dsc
  added="$(tandrels_add_deb_src)" || return 1
  download="$(mktemp -d)"
  # apt downloads as its own user _apt where that user may write, and warns
  # ("Download is performed unsandboxed as root") where it may not.
  chmod 0755 "$download"
  if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then chown _apt "$download"; fi
  if (cd "$download" && apt-get source --download-only -qq "$@" >&2); then
    for name in "$@"; do
      dsc="$(ls "$download/${name}_"*.dsc | head -n 1)"
      rm -rf "${dest:?}/$name"
      dpkg-source --no-check -x "$dsc" "$dest/$name" >/dev/null || status=1
    done
  else
    status=1
  fi
  rm -rf "$download"
  tandrels_remove_deb_src "$added"
  return "$status"
}

# Prints the URI of the archive apt takes Debian 12's packages from (its
# bookworm entry, in either format), for tools that fetch from the same one.
debian_archive_uri() {
  local uri
  uri="$(awk '
    BEGIN { RS = ""; FS = "\n" }
    /(^|\n)Suites:[^\n]*(^|[ \t])bookworm([ \t]|$|\n)/ && /(^|\n)Types:[^\n]*deb/ {
      for (i = 1; i <= NF; i++) if ($i ~ /^URIs:/) { split($i, f, /[ \t]+/); print f[2]; exit }
    }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)"
  [ -n "$uri" ] || uri="$(awk '$1 == "deb" && $0 ~ / bookworm / { for (i = 2; i <= NF; i++) if ($i ~ /:\/\//) { print $i; exit } }' \
    /etc/apt/sources.list 2>/dev/null || true)"
  [ -n "$uri" ] || { echo "debsrc: no Debian bookworm entry found in the apt sources" >&2; return 1; }
  echo "$uri"
}
