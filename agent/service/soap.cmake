# The fax service proxy and its serializers are generated from zemkoservice.gsoap at
# build time into the build tree and compiled into agentservice with the defines of the
# installed gSOAP library (they change the layout of its context).
pkg_check_modules(GSOAPSSL REQUIRED IMPORTED_TARGET gsoapssl++)
find_program(SOAPCPP2 soapcpp2 REQUIRED)
find_path(GSOAP_IMPORT_DIR xop.h PATHS /usr/share/gsoap/import /usr/local/share/gsoap/import REQUIRED)

# Cached so that the fuzz target that drives the generated deserialisers finds them too.
set(ZEMKO_SOAP_DIR ${CMAKE_CURRENT_BINARY_DIR}/soap CACHE INTERNAL "Generated fax service proxy")
set(ZEMKO_SOAP_DESCRIPTION ${CMAKE_CURRENT_SOURCE_DIR}/zemkoservice.gsoap)
set(ZEMKO_SOAP_SOURCES
    ${ZEMKO_SOAP_DIR}/soapC.cpp
    ${ZEMKO_SOAP_DIR}/soapMTOMServiceSOAP12BindingProxy.cpp)
set(ZEMKO_SOAP_HEADERS
    ${ZEMKO_SOAP_DIR}/soapH.h
    ${ZEMKO_SOAP_DIR}/soapStub.h
    ${ZEMKO_SOAP_DIR}/soapMTOMServiceSOAP12BindingProxy.h)

# Client side only, SOAP 1.2, proxies sharing a context; no library, samples or WSDL.
add_custom_command(
  OUTPUT ${ZEMKO_SOAP_SOURCES} ${ZEMKO_SOAP_HEADERS} ${ZEMKO_SOAP_DIR}/MTOMServiceSOAP12Binding.nsmap
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZEMKO_SOAP_DIR}
  COMMAND ${SOAPCPP2} -j -C -2 -L -x -w -d${ZEMKO_SOAP_DIR} -I${GSOAP_IMPORT_DIR} ${ZEMKO_SOAP_DESCRIPTION}
  DEPENDS ${ZEMKO_SOAP_DESCRIPTION}
  COMMENT "Generating the fax service proxy"
  VERBATIM)

# Generated code is not ours to keep warning-free.
set_source_files_properties(${ZEMKO_SOAP_SOURCES} ${ZEMKO_SOAP_HEADERS} PROPERTIES
  GENERATED TRUE SKIP_AUTOGEN TRUE COMPILE_OPTIONS -w)

target_sources(agentservice PRIVATE ${ZEMKO_SOAP_SOURCES} ${ZEMKO_SOAP_HEADERS})
target_include_directories(agentservice SYSTEM PRIVATE ${ZEMKO_SOAP_DIR})
target_link_libraries(agentservice PRIVATE PkgConfig::GSOAPSSL)
