function pre_install(desc)
% PRE_INSTALL  Run by pkg install before it builds src/: stops early, with
% the Debian package to install, when a tool that building needs is absent.
% pkg calls the mkoctfile beside the running Octave and runs make in src/;
% src/check_toolchain.sh then checks the compiler and Octave's mex.h.
mkoctfile = fullfile(__octave_config_info__('bindir'), 'mkoctfile');
if exist(mkoctfile, 'file') == 0
    error('quenmir:install', ['%s %s needs %s to compile its functions, and it is missing.\n' ...
          'Install Octave''s development files; on Debian or Ubuntu: apt-get install liboctave-dev'], ...
          desc.name, desc.version, mkoctfile);
end
[status, ~] = system('command -v make');
if status ~= 0
    error('quenmir:install', ['%s %s needs make to compile its functions, and it is not found.\n' ...
          'On Debian or Ubuntu: apt-get install make'], desc.name, desc.version);
end
end
