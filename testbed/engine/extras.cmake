# The stand-in engine's downloadable parts, made at build time into
# bin/standin/ (where the stand-in service serves them from):
#   minecraft-backend.zip  the engine runtime package: lib/ and plugins/ jars
#   jdk-linux-x64.tar.gz   a Java home whose bin/java is a copy of the stand-in
#   java-home/             the same Java home, unpacked, for tests
set(VELMORA_STANDIN_DIR ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/standin)
add_custom_command(
  OUTPUT ${VELMORA_STANDIN_DIR}/minecraft-backend.zip ${VELMORA_STANDIN_DIR}/jdk-linux-x64.tar.gz
         ${VELMORA_STANDIN_DIR}/java-home/bin/java
  COMMAND ${CMAKE_COMMAND} -DENGINE=$<TARGET_FILE:velmora-engine-standin> -DOUT=${VELMORA_STANDIN_DIR}
          -DSTAGE=${CMAKE_CURRENT_BINARY_DIR}/standin-stage -P ${CMAKE_CURRENT_SOURCE_DIR}/engine/make_assets.cmake
  DEPENDS velmora-engine-standin ${CMAKE_CURRENT_SOURCE_DIR}/engine/make_assets.cmake
  COMMENT "Stand-in engine runtime package and Java home archives"
  VERBATIM)
add_custom_target(velmora-standin-assets ALL DEPENDS ${VELMORA_STANDIN_DIR}/minecraft-backend.zip
                  ${VELMORA_STANDIN_DIR}/jdk-linux-x64.tar.gz ${VELMORA_STANDIN_DIR}/java-home/bin/java)
