# The heavy headers most files of a target include (Qt's object model alone is most of what a file of ours
# parses), parsed once per target instead of once per file.
#
# kavo_precompile(<target> <set>...) with the sets:
#   std      the standard library's containers, strings, file system, time and functions
#   qt       Qt Core
#   widgets  Qt Gui and Widgets
#   test     GoogleTest
#   ace      the engine's ACE and Boost headers
# Configure with -DKAVO_PRECOMPILE=OFF to build without them, which shows that each file includes what it uses.
option(KAVO_PRECOMPILE "Precompile the headers most files include" ON)

# A compiler cache keeps what is built on a precompiled header only when told to overlook the header's defines
# and time stamps and, with GCC, when the preprocessor keeps the header's mark; else it compiles such a file
# uncached, spelling its paths otherwise than the cached files do.
if(KAVO_PRECOMPILE AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache$")
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CMAKE_CXX_COMPILER_LAUNCHER})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-fpch-preprocess)
  endif()
endif()

set(_kavo_pch_std <algorithm> <chrono> <cstdint> <filesystem> <functional> <map> <memory> <mutex> <optional>
  <set> <string> <string_view> <unordered_map> <utility> <vector>)
set(_kavo_pch_qt <QtCore/QObject> <QtCore/QString> <QtCore/QByteArray> <QtCore/QUrl> <QtCore/QTimer>
  <QtCore/QDebug> <QtCore/QCoreApplication>)
set(_kavo_pch_widgets <QtGui/QPainter> <QtGui/QKeyEvent> <QtWidgets/QWidget> <QtWidgets/QLabel>
  <QtWidgets/QPushButton> <QtWidgets/QLineEdit> <QtWidgets/QMenu> <QtWidgets/QBoxLayout>)
set(_kavo_pch_test <gtest/gtest.h>)
set(_kavo_pch_ace <ace/Time_Value.h> <ace/INET_Addr.h> <ace/Manual_Event.h> <ace/Reactor.h>)

function(kavo_precompile target)
  if(NOT KAVO_PRECOMPILE)
    return()
  endif()
  set(_headers)
  foreach(_set IN LISTS ARGN)
    if(NOT DEFINED _kavo_pch_${_set})
      message(FATAL_ERROR "kavo_precompile: no header set named ${_set}")
    endif()
    list(APPEND _headers ${_kavo_pch_${_set}})
  endforeach()
  target_precompile_headers(${target} PRIVATE ${_headers})
endfunction()
