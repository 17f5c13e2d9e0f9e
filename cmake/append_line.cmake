# cmake -DIN=FILE -DOUT=FILE [-DAPPEND=LINE] -P append_line.cmake: copies IN
# to OUT and, when APPEND is not empty, adds it as a last line.
file(READ ${IN} text)
if(APPEND)
  string(APPEND text "\n${APPEND}\n")
endif()
file(WRITE ${OUT} "${text}")
