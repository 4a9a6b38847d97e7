# Sourced by the scripts: the build and test jobs, JOBS=N on a shared machine, otherwise
# the cores this process may use (nproc follows taskset and cgroup limits).
jobs=${JOBS:-$(nproc)}
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "JOBS must be a whole number of at least 1, not '$jobs'" >&2
  exit 2
fi
