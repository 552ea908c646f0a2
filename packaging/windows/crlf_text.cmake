# Writes a text of the Windows ZIP with the program's version in it and CR LF line ends.
# Run with -P; SOURCE, DESTINATION and VERSION are set.
file(READ ${SOURCE} text)
string(CONFIGURE "${text}" text @ONLY)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${DESTINATION} "${text}")
