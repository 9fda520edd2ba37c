#!/usr/bin/env bash
# Takes a screenshot of the whole X screen $DISPLAY into the PNG file $1.
set -euo pipefail
import -window root "$1"
