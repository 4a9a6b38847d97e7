#!/usr/bin/env bash
# Installs the Debian packages a job needs when they are missing: with apt-get as root,
# otherwise prints the apt-get line and fails.
set -euo pipefail
job=${1:?usage: deps.sh render|test|windows|bench|fuzz}
base="build-essential cmake ninja-build pkg-config zlib1g-dev libisal-dev libstb-dev libcli11-dev libtinyexr-dev
  fonts-dejavu-core libboost-dev nlohmann-json3-dev libjs-three"
browser="chromium chromium-driver python3-selenium"
case "$job" in
  render) want="$base" ;;
  test) want="$base libgtest-dev libgmock-dev openexr openimageio-tools time strace $browser" ;;
  windows) want="$base $browser googletest g++-mingw-w64-x86-64 libz-mingw-w64-dev wine64 xvfb xauth" ;;
  bench) want="$base libbenchmark-dev libnoise-dev libpng-dev" ;;
  fuzz) want="$base clang libclang-rt-14-dev" ;;
  *) echo "deps.sh: unknown job '$job'" >&2; exit 2 ;;
esac
missing=()
for p in $want; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y "${missing[@]}" || { apt-get update && apt-get install -y "${missing[@]}"; }
else
  echo "Missing Debian packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
