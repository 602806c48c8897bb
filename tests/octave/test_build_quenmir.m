% build_quenmir, run inside Octave without CMake, builds a module that gives
% the same bits as the core.
target = getenv('QUENMIR_SCRIPT_BUILD_DIR');
quenmir_check(~isempty(target), 'QUENMIR_SCRIPT_BUILD_DIR names no folder');
if exist(target, 'dir')
    confirm_recursive_rmdir(false);
    rmdir(target, 's');
end
flagsBefore = getenv('CXXFLAGS');
build_quenmir(target);
quenmir_check(strcmp(getenv('CXXFLAGS'), flagsBefore), 'build_quenmir left CXXFLAGS changed');
quenmir_check(isfile(fullfile(target, 'quenmir.mex')), 'no quenmir.mex in %s', target);
quenmir_check(isfile(fullfile(target, 'quenmir.m')), 'no help file in %s', target);
addpath(target);
where = which('quenmir');
quenmir_check(strncmp(where, target, numel(target)), 'quenmir resolves to %s', where);

bitsOf = @(x) typecast(full(x(:)), 'uint64');
cases = quenmir_read_reference(getenv('QUENMIR_REFERENCE_CASES'));
for c = cases
    [out, err] = quenmir_call_checked(c.inputs, 3);
    [~, ~, v] = find(out{2});
    quenmir_check(isempty(err) && isequal(bitsOf(out{1}), bitsOf(c.outputs.constraintValues)) ...
                  && isequal(bitsOf(v), bitsOf(c.outputs.pr)) ...
                  && isequal(bitsOf(out{3}), bitsOf(c.outputs.contactGradient)), ...
                  'N = %d: the script-built module differs from the core', c.bodies);
end
[~, err] = quenmir_call_checked(c.inputs(1:17), 3);
quenmir_check(~isempty(err) && strcmp(err.message, 'quenmir: Wrong number of parameters'), 'count check missing');
disp('PASS test_build_quenmir');
