# Unity builds: each target's sources compiled in batches, so that the heavy
# headers (JSON, the HTTP server, the test framework) are read once per batch
# instead of once per file. scripts/test and scripts/run turn it on; a
# developer's incremental build with ccache is better off without it.
#
# A batch is one translation unit: what a file keeps to itself meets the files
# after it. The files below are compiled alone because they share file-local
# names with, or leak a using-directive into, another file of their target.
# scripts/unity-collisions finds these (--suggest lists a set to leave out),
# and the test unity_batches_keep_files_apart fails when one is missing here.
set(QN_UNITY_SKIP
  src/connection/QNCarrierTableCell.cpp          # kGrey; requestTag(), which CarrierSessionReports.cpp and ConnectionHelpers.cpp call as another
  src/core/QNCoreDataService.cpp                 # textOf(), which QNProductList.cpp calls as another
  src/platform/config/AppConfig.cpp              # type Current; current(), which BurstWriter.cpp calls as another
  src/platform/crypto/Aes.cpp                    # run(), which BurstWriter.cpp calls as another
  src/platform/crypto/Rsa.cpp                    # bytes() and fail(), which DeviceInfo.cpp, QrReader.cpp and WebView.cpp call as others
  src/platform/net/Http.cpp                      # trim()
  src/platform/ui/Bars.cpp                       # calls place(), file-local in Hud.cpp
  src/portal/QNCMCCJXProcotol.cpp                # kTag, logoutFormOfPage(), rules(), readForm(), submit(), login()
  src/portal/QNCMCCProtocol.cpp                  # kTag, logoutFormOfPage(), rules(), readForm(), submit(), login()
  src/portal/QNChinaNetProtocol.cpp              # kNetwork, kClientTimeout, portalPreset(), record(); calls login(), file-local in three others
  src/portal/QNQuorelWiFiProtocol.cpp            # kNetwork, kTag, kClientTimeout, portalPreset(), record(), readForm(), submit()
  src/wallet/QNCanExchangeViewController.cpp     # appWidth(), kCellId; calls label(), file-local in QNCouponTableViewCell.cpp
  src/wallet/QNCouponModel.cpp                   # its using namespace core::reply meets QNPfsyncBean.cpp's own int32Of(), int64Of() and textOf()
  tests/e2e/CmccLoginTest.cpp                    # grantOf(), which CardsTest.cpp calls as its own
  tests/e2e/CouponServicesTest.cpp               # coupon(), kDayMs, kNowMs
  tests/platform/JsonTest.cpp                    # nested(), which StoreTest.cpp calls as its own
  tests/wallet/CouponConnectTest.cpp             # coupon(), kDayMs
  tests/wallet/CouponRecordsTest.cpp             # coupon(), kDayMs, kNowMs
  sim/ChinaNetPortal.cpp                         # answer(), kDeviceAddress
  sim/CmccJxPortal.cpp                           # page()
  sim/CmccZjPortal.cpp                           # calls page(), file-local in MakerRoutesWeb.cpp
  sim/QuorelPortal.cpp                           # answer(), kDeviceAddress; loginPage(), which CmccPortal.cpp calls as another
  app/PictureLabels.cpp                          # pictureLabel(), met by FrontEnd.cpp's using namespace platform::ui
)

# With Python, the batches are chosen by scripts/unity-collisions --groups
# instead: a file that must stay apart from some files of its target still
# shares a batch, and the parse of the headers, with the others. A source
# edited can change what it shares, so in that mode every source is a
# dependency of the configuration. Without Python, the batches are CMake's and
# the files above are compiled alone.
function(qn_unity_groups_prepare)
  find_package(Python3 COMPONENTS Interpreter QUIET)
  set(QN_UNITY_GROUPS "" PARENT_SCOPE)
  if(NOT Python3_Interpreter_FOUND)
    return()
  endif()
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${QN_SOURCE_DIR}/scripts/unity-collisions --groups ${QN_UNITY_BATCH_SIZE}
    OUTPUT_VARIABLE groups RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(WARNING "scripts/unity-collisions --groups failed (${status}): batches of CMake's and the files of cmake/Unity.cmake compiled alone")
    return()
  endif()
  file(GLOB_RECURSE watched CONFIGURE_DEPENDS
    ${QN_SOURCE_DIR}/src/*.cpp ${QN_SOURCE_DIR}/sim/*.cpp ${QN_SOURCE_DIR}/app/*.cpp ${QN_SOURCE_DIR}/tests/*.cpp)
  set_property(DIRECTORY ${QN_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${watched} ${QN_SOURCE_DIR}/scripts/unity-collisions)
  string(REPLACE "\n" ";" groups "${groups}")
  set(QN_UNITY_GROUPS "${groups}" PARENT_SCOPE)
endfunction()

# Every target made in dir and the folders under it.
function(qn_targets_under dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    qn_targets_under(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Leaves the files above out of their targets' batches, or puts every file
# in its batch from scripts/unity-collisions; called once every
# folder with targets has been added (source file properties belong to the
# folder that makes the target).
function(qn_unity_skip)
  set(dirs ${QN_SOURCE_DIR}/src ${QN_SOURCE_DIR}/sim ${QN_SOURCE_DIR}/app)
  if(QN_BUILD_TESTS)
    list(APPEND dirs ${QN_SOURCE_DIR}/tests)
  endif()
  if(QN_UNITY_GROUPS)
    foreach(line ${QN_UNITY_GROUPS})
      if(line MATCHES "^([^\t]+)\t(.+)$")
        set_source_files_properties(${QN_SOURCE_DIR}/${CMAKE_MATCH_2} DIRECTORY ${dirs}
          PROPERTIES UNITY_GROUP "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    # A file of no batch (a target's only file, a main) is compiled alone.
    qn_targets_under(${QN_SOURCE_DIR} targets)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
        set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
      endif()
    endforeach()
    return()
  endif()
  set(files "")
  foreach(file ${QN_UNITY_SKIP})
    list(APPEND files ${QN_SOURCE_DIR}/${file})
  endforeach()
  set_source_files_properties(${files} DIRECTORY ${dirs} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
