function build_quenmir(outputDirectory, varargin)
% BUILD_QUENMIR  Builds the modules quenmir, quenmir_hessian, quenmir_step,
% quenmir_kkt and the toolkit's (quenmir_chain_build, ...: the list of
% host_build.mk) with the host's own mex command.
%
%   build_quenmir            builds into the folder of this file, beside the
%                            help files quenmir.m, quenmir_hessian.m, ...
%   build_quenmir(DIR)       builds into DIR (the help files are copied there)
%   build_quenmir(DIR, '-compatibleArrayDims')
%                            MATLAB only: 32-bit array dimensions and indices
%
%   Runs in GNU Octave (mex = mkoctfile --mex) and in MATLAB (mex with the
%   separate-complex API of R2017b, which mxGetPr belongs to). Every module
%   is compiled from its entry point and the same core, solver-layer and
%   argument-layer sources with the same flags (the KKT kernels with their own, from the
%   same file). The list of modules and the flags come from
%   host_build.mk beside this file, which every other build reads too.
%   Results are compared bit for bit with the C++ core, so the arithmetic
%   must not be contracted into fused multiply-adds: -ffp-contract=off is
%   passed to GCC and Clang; MSVC keeps /fp:precise, which does not contract
%   by default.

here = fileparts(mfilename('fullpath'));
root = fileparts(here);
if nargin < 1 || isempty(outputDirectory)
    outputDirectory = here;
end
if ~exist(outputDirectory, 'dir')
    mkdir(outputDirectory);
end

% The modules and the flags: those of every other build, from one file.
settings = fileread(fullfile(here, 'host_build.mk'));
functions = strsplit(hostSetting(settings, 'QUENMIR_HOST_FUNCTIONS'));
ownFlags = hostSetting(settings, 'QUENMIR_HOST_CXXFLAGS');
kktFlags = hostSetting(settings, 'QUENMIR_KKT_CXXFLAGS');
kktSources = strsplit(hostSetting(settings, 'QUENMIR_KKT_SOURCES'));
chainSources = dir(fullfile(root, 'chain', '*.cpp'));
% The argument layer: every gateway/*.cpp but the modules' own (as packaging/src/Makefile and setup.py take it).
layer = dir(fullfile(here, '*.cpp'));
layer = {layer(cellfun(@isempty, regexp({layer.name}, '_mex\.cpp$', 'once'))).name};
shared = cellfun(@(name) fullfile(here, name), layer, 'UniformOutput', false);
solverSources = dir(fullfile(root, 'solver', '*.cpp'));
for k = 1:numel(chainSources)
    shared{end + 1} = fullfile(root, 'chain', chainSources(k).name); %#ok<AGROW>
end
for k = 1:numel(solverSources)
    shared{end + 1} = fullfile(root, 'solver', solverSources(k).name); %#ok<AGROW>
end
includes = ['-I' root];

% The core and the argument layer are compiled once, into a scratch folder,
% and linked into every module.
objectDirectory = tempname();
mkdir(objectDirectory);
removeObjects = onCleanup(@() rmdir(objectDirectory, 's'));
if exist('OCTAVE_VERSION', 'builtin') ~= 0
    % Setting CXXFLAGS replaces Octave's own flags, so they are kept in front.
    previous = getenv('CXXFLAGS');
    restore = onCleanup(@() setenv('CXXFLAGS', previous));
    octaveFlags = [strtrim(mkoctfile('-p', 'CXXFLAGS')) ' ' ownFlags];
    objects = cell(size(shared));
    for k = 1:numel(shared)
        [~, name] = fileparts(shared{k});
        setenv('CXXFLAGS', [octaveFlags extraFlags(name, kktSources, kktFlags)]);
        objects{k} = fullfile(objectDirectory, [name '.o']);
        mex(includes, '-c', shared{k}, '-o', objects{k});
    end
    setenv('CXXFLAGS', octaveFlags);
    for f = 1:numel(functions)
        mex(includes, fullfile(here, [functions{f} '_mex.cpp']), objects{:}, '-o', ...
            fullfile(outputDirectory, functions{f}));
    end
    clear restore;
else
    if ispc
        flags = {'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:precise'};
        objectExtension = '.obj';
    else
        flags = {['CXXFLAGS=$CXXFLAGS ' ownFlags]};
        objectExtension = '.o';
    end
    api = {'-R2017b'};
    if any(strcmp(varargin, '-compatibleArrayDims'))
        api = {'-compatibleArrayDims'};
    end
    objects = cell(size(shared));
    for k = 1:numel(shared)
        [~, name] = fileparts(shared{k});
        objects{k} = fullfile(objectDirectory, [name objectExtension]);
        own = flags;
        if ~ispc
            own = {[flags{1} extraFlags(name, kktSources, kktFlags)]};
        end
        mex(api{:}, own{:}, includes, '-c', shared{k}, '-outdir', objectDirectory);
    end
    for f = 1:numel(functions)
        mex(api{:}, flags{:}, includes, fullfile(here, [functions{f} '_mex.cpp']), objects{:}, ...
            '-outdir', outputDirectory, '-output', functions{f});
    end
end
clear removeObjects;

if ~strcmp(outputDirectory, here)
    for f = 1:numel(functions)
        copyfile(fullfile(here, [functions{f} '.m']), fullfile(outputDirectory, [functions{f} '.m']));
    end
end
end

function flags = extraFlags(name, kktSources, kktFlags)
% The KKT kernels' own flags (with a leading space) for source `name`.
flags = '';
if any(strcmp(name, kktSources))
    flags = [' ' kktFlags];
end
end

function value = hostSetting(settings, name)
% The value of the line "NAME := value" of host_build.mk.
token = regexp(settings, ['^' name '[ \t]*:=[ \t]*([^\r\n]*)'], 'tokens', 'once', 'lineanchors');
if isempty(token) || isempty(strtrim(token{1}))
    error('quenmir:build', 'host_build.mk sets no %s', name);
end
value = strtrim(token{1});
end
