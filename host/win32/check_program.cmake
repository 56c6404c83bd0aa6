# Reads the built Windows program back and compares it with what it must
# carry: the version strings, the icon group 101 of seven images, the manifest,
# no MinGW runtime DLL, and an application library that exports its entry
# point alone.
#
#   cmake -DWINDRES=<windres> -DOBJDUMP=<objdump> -DPROGRAM=<quillmoor_engine.exe>
#         -DLIBRARY=<data/app.so> -P check_program.cmake

set(problems)
macro(problem text)
    list(APPEND problems "${text}")
endmacro()

execute_process(COMMAND ${WINDRES} -i ${PROGRAM} -O rc
                OUTPUT_VARIABLE resources RESULT_VARIABLE failed ERROR_VARIABLE error)
if(failed)
    message(FATAL_ERROR "${PROGRAM}: its resources cannot be read: ${error}")
endif()

# The version block's strings, exactly these and no others.
set(expected_values
    "CompanyName=com.fenwright"
    "FileDescription=Quillmoor Engine"
    "FileVersion=0.8.0+1"
    "InternalName=quillmoor_engine"
    "OriginalFilename=quillmoor_engine.exe"
    "ProductName=Quillmoor Engine"
    "ProductVersion=0.8.0+1")
string(REGEX MATCHALL "VALUE \"[A-Za-z]+\", \"[^\"\n]*\"" value_lines "${resources}")
set(values)
foreach(line IN LISTS value_lines)
    string(REGEX REPLACE "VALUE \"([A-Za-z]+)\", \"([^\"\n]*)\"" "\\1=\\2" value "${line}")
    list(APPEND values "${value}")
endforeach()
if(NOT values STREQUAL expected_values)
    problem("version strings: ${values}; expected ${expected_values}")
endif()
if(NOT resources MATCHES "FILEVERSION 0, 8, 0, 1" OR NOT resources MATCHES "PRODUCTVERSION 0, 8, 0, 1")
    problem("the version block's numbers are not 0.8.0.1")
endif()

# Icon group 101: seven images, 16 to 256 pixels square (256 written as 0).
# A resource's block: from its header to the END that closes it.
function(resource_block header out)
    string(FIND "${resources}" "${header}" start)
    if(start EQUAL -1)
        set(${out} "" PARENT_SCOPE)
        return()
    endif()
    string(SUBSTRING "${resources}" ${start} -1 rest)
    string(FIND "${rest}" "\nEND" end)
    string(SUBSTRING "${rest}" 0 ${end} block)
    set(${out} "${block}" PARENT_SCOPE)
endfunction()

resource_block("101 14 /* RT_GROUP_ICON */" group)
if(NOT group)
    problem("no icon group 101")
else()
    string(REGEX MATCH "Has ([0-9]+) elements" count "${group}")
    if(NOT CMAKE_MATCH_1 EQUAL 7)
        problem("icon group 101 has ${CMAKE_MATCH_1} images, not 7")
    endif()
    string(REGEX MATCHALL "\"\\\\[0-7][0-7][0-7]\\\\[0-7][0-7][0-7]" sizes "${group}")
    set(found)
    foreach(size IN LISTS sizes)
        string(SUBSTRING "${size}" 2 3 octal)
        list(APPEND found ${octal})
    endforeach()
    list(SORT found)
    # 0 (256), 16, 32, 48, 64, 96, 128 in octal.
    if(NOT found STREQUAL "000;020;040;060;100;140;200")
        problem("icon group 101 sizes (octal): ${found}")
    endif()
endif()

# The manifest: as invoker, per-monitor DPI version 2, Windows 10.
resource_block("1 24 /* RT_MANIFEST */" manifest)
foreach(needed "level=\"\"asInvoker\"\"" ">PerMonitorV2<" "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}")
    string(FIND "${manifest}" "${needed}" at)
    if(at EQUAL -1)
        problem("the manifest lacks ${needed}")
    endif()
endforeach()

# What the program and the library load: Windows' own DLLs and SDL2.dll, never
# a MinGW runtime (the C++ runtime, GCC's and the thread library are inside).
foreach(binary ${PROGRAM} ${LIBRARY})
    execute_process(COMMAND ${OBJDUMP} -p ${binary} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "${binary}: cannot be read by ${OBJDUMP}")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
    foreach(import IN LISTS imports)
        string(TOLOWER "${import}" import)
        if(import MATCHES "dll name: lib.*\\.dll")
            problem("${binary} loads ${import}")
        endif()
    endforeach()
    if(binary STREQUAL LIBRARY)
        string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([^\n]+\n)*)" table "${headers}")
        string(REGEX MATCHALL "\\] [A-Za-z_][A-Za-z0-9_@]*" exports "${CMAKE_MATCH_1}")
        if(NOT exports STREQUAL "] quillmoorAppMain")
            problem("${binary} exports ${exports}, not quillmoorAppMain alone")
        endif()
    endif()
endforeach()

if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "${PROGRAM} is not as it must be:\n  ${text}")
endif()
