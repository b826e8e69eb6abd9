# The settings of the secret-text cipher as the package installs them under
# HKEY_LOCAL_MACHINE\SOFTWARE\VARSEL TORDANE\PCL\Graphics: the key table
# (REG_BINARY "CipherKeyTable") and the public box user's key text (REG_SZ
# "PublicBoxKey"), read and checked once from their one source,
# pdl/vqcmn/data, for rxprint's set-up and for the media's INF.
#
# rx_cipher_keys(<bytes> <boxkey>) sets <bytes> to the key table's bytes (a
# list of two-digit hexadecimal numbers: rows of two little-endian 32-bit
# ids and 8 key bytes, the closing row with first id -1 last) and <boxkey>
# to the key text; a malformed file ends the configuration with what is
# wrong in it.
function(rx_cipher_keys bytes_var boxkey_var)
  set(keys_file ${PROJECT_SOURCE_DIR}/pdl/vqcmn/data/cipherkeys.txt)
  set(boxkey_file ${PROJECT_SOURCE_DIR}/pdl/vqcmn/data/publicboxkey.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${keys_file} ${boxkey_file})

  # One row a line: first id, second id (decimal), 8 key bytes in
  # hexadecimal; '#' begins a comment line.
  file(STRINGS ${keys_file} lines ENCODING UTF-8)
  set(bytes)
  set(rows 0)
  set(ended FALSE)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    if(NOT line MATCHES "^(-?[0-9]+)[ \t]+(-?[0-9]+)[ \t]+([0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F])$")
      message(FATAL_ERROR "${keys_file}: the row '${line}' is malformed")
    endif()
    set(key ${CMAKE_MATCH_3})
    foreach(id ${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
      if(id LESS -2147483648 OR id GREATER 2147483647)
        message(FATAL_ERROR "${keys_file}: the id ${id} is not a 32-bit number")
      endif()
      math(EXPR word "${id} & 0xFFFFFFFF" OUTPUT_FORMAT HEXADECIMAL)
      string(SUBSTRING "${word}" 2 -1 word)
      string(LENGTH "${word}" n)
      while(n LESS 8)
        string(PREPEND word "0")
        math(EXPR n "${n} + 1")
      endwhile()
      foreach(at 6 4 2 0)
        string(SUBSTRING "${word}" ${at} 2 b)
        list(APPEND bytes ${b})
      endforeach()
    endforeach()
    foreach(at 0 2 4 6 8 10 12 14)
      string(SUBSTRING "${key}" ${at} 2 b)
      string(TOLOWER "${b}" b)
      list(APPEND bytes ${b})
    endforeach()
    math(EXPR rows "${rows} + 1")
    if(CMAKE_MATCH_1 EQUAL -1)
      set(ended TRUE)
      break()
    endif()
  endforeach()
  if(NOT ended)
    message(FATAL_ERROR "${keys_file}: the key table has no closing row (first id -1)")
  endif()
  # The driver reads at most 64 rows (CIPHER_KEY_ROWS_MAX).
  if(rows GREATER 64)
    message(FATAL_ERROR "${keys_file}: the key table has ${rows} rows; the driver reads at most 64")
  endif()

  # The first line that is neither empty nor a comment: at most 64
  # printable ASCII characters.
  file(STRINGS ${boxkey_file} lines ENCODING UTF-8)
  set(boxkey "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "\r$" "" line "${line}")
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    set(boxkey "${line}")
    break()
  endforeach()
  string(LENGTH "${boxkey}" n)
  if(n EQUAL 0 OR n GREATER 64 OR NOT boxkey MATCHES "^[ -~]+$")
    message(FATAL_ERROR "${boxkey_file}: the key text is missing, longer than 64 characters or not printable ASCII")
  endif()

  set(${bytes_var} ${bytes} PARENT_SCOPE)
  set(${boxkey_var} "${boxkey}" PARENT_SCOPE)
endfunction()
