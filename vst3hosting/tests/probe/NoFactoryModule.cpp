// A shared object that is no VST3 module: it exports no GetPluginFactory.
extern "C" __attribute__ ((visibility ("default"))) int kitProbeNothing ()
{
    return 0;
}
