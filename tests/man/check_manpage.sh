#!/bin/sh
# check_manpage.sh PAGE: fails on any message that groff or mandoc prints for
# the manual page; exits 77 (skipped) when neither formatter is installed.
page=$1
checked=0
if command -v groff >/dev/null; then
  # Rendered for a terminal, so characters the page may not hold are reported too.
  messages=$(groff -ww -man -Tutf8 "$page" 2>&1 >/dev/null) || { echo "groff failed: $messages"; exit 1; }
  [ -z "$messages" ] || { echo "groff -ww -man: $messages"; exit 1; }
  checked=1
fi
if command -v mandoc >/dev/null; then
  messages=$(mandoc -T lint "$page" 2>&1) || { echo "mandoc -T lint: $messages"; exit 1; }
  [ -z "$messages" ] || { echo "mandoc -T lint: $messages"; exit 1; }
  checked=1
fi
[ "$checked" = 1 ] || { echo "neither groff nor mandoc is installed"; exit 77; }
