#!/usr/bin/env bash
# Compares the dynamic symbols a library defines with its committed export list.
set -euo pipefail
lib=$1 list=$2
actual=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVWi]$/ {print $3}' | grep -v '^_init$\|^_fini$\|^_edata$\|^_end$\|^__bss_start$' | sort -u)
expected=$(grep -v '^\s*#' "$list" | sed '/^\s*$/d' | sort -u)
if [ "$actual" != "$expected" ]; then
  echo "exports of $lib differ from $list:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
