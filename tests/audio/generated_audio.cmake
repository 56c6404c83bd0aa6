# Audio files made by the tests themselves and the audio benchmark: Ogg
# Vorbis through libvorbisenc, MP3 and WAV frame by frame. Included by both,
# whichever of them the build has; the first defines it.
if(NOT TARGET quillmoor_generated_audio)
    pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
    add_library(quillmoor_generated_audio STATIC ${CMAKE_CURRENT_LIST_DIR}/generated_audio.cpp)
    target_include_directories(quillmoor_generated_audio PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(quillmoor_generated_audio PRIVATE PkgConfig::VORBISENC quillmoor_toolkit)
endif()
