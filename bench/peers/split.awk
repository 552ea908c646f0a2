# The same split as a mawk script: CR LF lines, pages ended by the first line that holds a
# form feed, odd pages to ODD.TXT and even pages to EVEN.TXT, each line cut to 80
# characters and ended with CR LF.
BEGIN {
  RS = "\r\n"
  ORS = "\r\n"
  page_file = "ODD.TXT"
  other_file = "EVEN.TXT"
  printf "" > page_file
  printf "" > other_file
}
{
  print substr($0, 1, 80) > page_file
  if (index($0, "\f")) {
    swap = page_file
    page_file = other_file
    other_file = swap
  }
}
