#!/usr/bin/env bash
# The README's dependency tables name exactly the Debian packages that
# tools/packages.txt and tools/trixie-packages.txt install, so a package added
# to a list without saying why (or a table row left after its package went)
# fails here:
#   readme_packages_test.sh SOURCE_DIR
set -euo pipefail
source=$1
failures=0

# One package a line from a list: comments and blank lines dropped, a leading
# "-" (a package the Debian 13 tree leaves out) dropped with its line.
listed() { sed -e 's/#.*//' "$@" | tr -s ' \t' '\n' | grep -v -e '^$' -e '^-' | sort -u; }
# The first column of every row of the tables whose first header cell names
# Debian packages, one package a line.
tabled() {
  awk -F'|' '
    /^\| Debian (13 )?package/ { inside = 1; next }
    inside && /^\|---/ { next }
    inside && /^\|/ { print $2; next }
    { inside = 0 }
  ' "$source/README.md" | tr ',' '\n' | tr -d ' ' | grep -v '^$' | sort -u
}

lists=$(listed "$source/tools/packages.txt" "$source/tools/trixie-packages.txt")
tables=$(tabled)
if [[ -z $lists || -z $tables ]]; then
  echo "FAIL: no packages read (lists: ${lists:-none}; tables: ${tables:-none})" >&2
  exit 1
fi
while read -r package; do
  echo "FAIL: $package is installed by tools/ but the README's tables do not say why" >&2
  failures=$((failures + 1))
done < <(comm -23 <(echo "$lists") <(echo "$tables"))
while read -r package; do
  echo "FAIL: the README's tables name $package, which no package list installs" >&2
  failures=$((failures + 1))
done < <(comm -13 <(echo "$lists") <(echo "$tables"))
((failures == 0)) || exit 1
echo "README's tables and the package lists agree ($(echo "$lists" | wc -l) packages)"
