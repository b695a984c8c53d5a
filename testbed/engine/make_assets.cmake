# cmake -DENGINE=<stand-in binary> -DOUT=<dir> -DSTAGE=<scratch dir> -P make_assets.cmake
set(JDK_TOP "jdk-25.0.1+8")
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/runtime/lib/deps ${STAGE}/runtime/plugins ${STAGE}/jdk/${JDK_TOP}/bin
     ${STAGE}/jdk/${JDK_TOP}/lib ${OUT})

# The runtime package. The jars are markers: the stand-in launcher only checks
# that the class path names them.
foreach(jar lib/mcreator.jar lib/deps/gson-2.10.jar lib/deps/log4j-api-2.20.jar plugins/generator-neoforge-1.21.jar
        plugins/generator-fabric-1.21.jar)
  file(WRITE ${STAGE}/runtime/${jar} "stand-in library ${jar}\n")
endforeach()
file(WRITE ${STAGE}/runtime/plugins/README.txt "Generator plug-ins of the stand-in engine.\n")
file(REMOVE ${OUT}/minecraft-backend.zip)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT}/minecraft-backend.zip --format=zip lib plugins
                WORKING_DIRECTORY ${STAGE}/runtime RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "cannot pack the runtime package")
endif()

# The Java home, laid out as Adoptium's archives are: one top folder.
file(COPY_FILE ${ENGINE} ${STAGE}/jdk/${JDK_TOP}/bin/java)
file(CHMOD ${STAGE}/jdk/${JDK_TOP}/bin/java PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(WRITE ${STAGE}/jdk/${JDK_TOP}/release "JAVA_VERSION=\"25.0.1\"\nIMPLEMENTOR=\"Velmora stand-in\"\n")
file(WRITE ${STAGE}/jdk/${JDK_TOP}/lib/modules "stand-in modules image\n")
file(REMOVE ${OUT}/jdk-linux-x64.tar.gz)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${OUT}/jdk-linux-x64.tar.gz ${JDK_TOP}
                WORKING_DIRECTORY ${STAGE}/jdk RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "cannot pack the Java home")
endif()

file(REMOVE_RECURSE ${OUT}/java-home)
file(COPY ${STAGE}/jdk/${JDK_TOP}/ DESTINATION ${OUT}/java-home)
