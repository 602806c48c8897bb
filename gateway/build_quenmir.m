function build_quenmir(outputDirectory, varargin)
% BUILD_QUENMIR  Builds the quenmir module with the host's own mex command.
%
%   build_quenmir            builds into the folder of this file, beside the
%                            help file quenmir.m
%   build_quenmir(DIR)       builds into DIR (the help file is copied there)
%   build_quenmir(DIR, '-compatibleArrayDims')
%                            MATLAB only: 32-bit array dimensions and indices
%
%   Runs in GNU Octave (mex = mkoctfile --mex) and in MATLAB (mex with the
%   separate-complex API of R2017b, which mxGetPr belongs to). Results are
%   compared bit for bit with the C++ core, so the arithmetic must not be
%   contracted into fused multiply-adds: -ffp-contract=off is passed to GCC
%   and Clang; MSVC keeps /fp:precise, which does not contract by default.

here = fileparts(mfilename('fullpath'));
root = fileparts(here);
if nargin < 1 || isempty(outputDirectory)
    outputDirectory = here;
end
if ~exist(outputDirectory, 'dir')
    mkdir(outputDirectory);
end

chainSources = dir(fullfile(root, 'chain', '*.cpp'));
sources = {fullfile(here, 'quenmir_mex.cpp'), fullfile(here, 'call_arguments.cpp')};
for k = 1:numel(chainSources)
    sources{end + 1} = fullfile(root, 'chain', chainSources(k).name); %#ok<AGROW>
end
includes = ['-I' root];
ownFlags = '-std=c++17 -ffp-contract=off -fno-fast-math -O2';

if exist('OCTAVE_VERSION', 'builtin') ~= 0
    % Setting CXXFLAGS replaces Octave's own flags, so they are kept in front.
    previous = getenv('CXXFLAGS');
    restore = onCleanup(@() setenv('CXXFLAGS', previous));
    setenv('CXXFLAGS', [strtrim(mkoctfile('-p', 'CXXFLAGS')) ' ' ownFlags]);
    mex(includes, sources{:}, '-o', fullfile(outputDirectory, 'quenmir'));
    clear restore;
else
    if ispc
        flags = {'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:precise'};
    else
        flags = {['CXXFLAGS=$CXXFLAGS ' ownFlags]};
    end
    api = {'-R2017b'};
    if any(strcmp(varargin, '-compatibleArrayDims'))
        api = {'-compatibleArrayDims'};
    end
    mex(api{:}, flags{:}, includes, sources{:}, '-outdir', outputDirectory, '-output', 'quenmir');
end

if ~strcmp(outputDirectory, here)
    copyfile(fullfile(here, 'quenmir.m'), fullfile(outputDirectory, 'quenmir.m'));
end
end
