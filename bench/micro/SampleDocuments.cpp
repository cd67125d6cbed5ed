#include "SampleDocuments.h"

namespace bench {

namespace {

// One timeline marker: an object of strings, numbers, a boolean and null.
std::string Marker(size_t index) {
    const std::string n = std::to_string(index);
    return "{\"id\":\"marker-" + n + "\",\"frame\":" + std::to_string(index * 24 + 7) +
           ",\"seconds\":" + std::to_string(index) + ".041666666666666664,\"label\":\"Review note " + n +
           ": check the colour grade \\u00e9\\u00e8 \\\"here\\\"\",\"done\":" + (index % 2 ? "true" : "false") +
           ",\"owner\":null}";
}

}  // namespace

std::string MakePropertiesDocument(size_t minimumBytes) {
    std::string head =
        "{\"serializerVersion\":7,"
        "\"collaborators\":[{\"id\":\"u-1029\",\"role\":\"owner\",\"name\":\"Ada Lovelace\"},"
        "{\"id\":\"u-2231\",\"role\":\"editor\",\"name\":\"Grace Hopper\"},"
        "{\"id\":\"u-3307\",\"role\":\"viewer\",\"name\":\"Hedy Lamarr\"}],"
        "\"commitId\":\"bf27a47c16fc59445ceeab03efb3df97032c6a5e\","
        "\"created\":\"2017-10-05T14:03:22Z\","
        "\"description\":\"Director's cut of the spring campaign: three cameras, one interview, "
        "archive footage from the 1990s, and the music bed that the client approved on Friday. "
        "Keep the colour grade of reel two.\","
        "\"frameRate\":29.97,"
        "\"lastOpenedBy\":null,"
        "\"media\":{\"root\":\"media/\",\"count\":214,\"bytes\":58123456789,"
        "\"kinds\":{\"video\":120,\"audio\":64,\"image\":30}},"
        "\"modified\":\"2018-03-14T09:26:53Z\","
        "\"name\":\"Spring Campaign \\u2014 Director's Cut\","
        "\"ratio\":1.7777777777777777,"
        "\"resolution\":[3840,2160],"
        "\"schemaVersion\":3,"
        "\"settings\":{\"autosave\":true,\"autosaveMinutes\":5,\"proxy\":{\"enabled\":true,\"scale\":0.25},"
        "\"audio\":{\"sampleRate\":48000,\"channels\":[\"L\",\"R\",\"C\",\"LFE\",\"Ls\",\"Rs\"]}},"
        "\"tags\":[\"campaign\",\"spring\",\"director\",\"4k\",\"client-approved\"],"
        "\"timelineMarkers\":[";
    std::string text = head;
    // The closing "]}" is counted so that the result reaches the size asked.
    for (size_t i = 0; i == 0 || text.size() + 2 < minimumBytes; ++i) {
        if (i > 0) text += ",";
        text += Marker(i);
    }
    text += "]}";
    return text;
}

}  // namespace bench
