# Sourced with the source directory: exit_status_tags prints, one a line, the exit statuses
# that --help lists (platform/help_text.h, their one home): "0", "5 to 76", "1". Every text
# that lists the statuses is checked against these.
exit_status_tags() {
  sed -n '/"Exit status:"/,/};/p' "$1/platform/help_text.h" |
    sed -En 's/^ *"  ([0-9]([0-9a-z ]*[0-9])?)  .*/\1/p'
}
