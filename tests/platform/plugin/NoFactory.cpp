// A plug-in without the agent factory.
extern "C" int railmarshalTestNoFactory() { return 0; }
