# Rewrites the scale points of an LV2 manifest (TTL) to plain values; run with -DTTL=<file> -P.

file (READ "${TTL}" ttl)
set (fixed "")

while (NOT ttl STREQUAL "")
    # One subject per paragraph.
    string (FIND "${ttl}" "\n\n" end)
    if (end EQUAL -1)
        set (block "${ttl}")
        set (ttl "")
    else()
        math (EXPR end "${end} + 2")
        string (SUBSTRING "${ttl}" 0 ${end} block)
        string (SUBSTRING "${ttl}" ${end} -1 ttl)
    endif()

    if (block MATCHES "lv2:minimum (-?[0-9]+) ;.*lv2:maximum (-?[0-9]+)[\t ]*;.*lv2:scalePoint")
        set (minimum ${CMAKE_MATCH_1})
        math (EXPR span "${CMAKE_MATCH_2} - ${minimum}")
        string (REGEX MATCHALL "rdf:value [0-9.e+-]+" points "${block}")
        list (LENGTH points count)
        math (EXPR steps "${count} - 1")

        if (steps GREATER 0)
            math (EXPR remainder "${span} % ${steps}")
            if (remainder EQUAL 0)
                math (EXPR step "${span} / ${steps}")
                set (rewritten "")
                set (index 0)

                foreach (point IN LISTS points)
                    string (FIND "${block}" "${point} ;" at)
                    string (SUBSTRING "${block}" 0 ${at} head)
                    string (LENGTH "${point} ;" length)
                    math (EXPR at "${at} + ${length}")
                    string (SUBSTRING "${block}" ${at} -1 block)
                    math (EXPR value "${minimum} + ${index} * ${step}")
                    string (APPEND rewritten "${head}rdf:value ${value} ;")
                    math (EXPR index "${index} + 1")
                endforeach()

                set (block "${rewritten}${block}")
            endif()
        endif()
    endif()

    string (APPEND fixed "${block}")
endwhile()

file (WRITE "${TTL}" "${fixed}")
