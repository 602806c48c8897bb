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
for name = {'quenmir', 'quenmir_hessian', 'quenmir_step'}
    quenmir_check(isfile(fullfile(target, [name{1} '.mex'])), 'no %s.mex in %s', name{1}, target);
    quenmir_check(isfile(fullfile(target, [name{1} '.m'])), 'no help file %s.m in %s', name{1}, target);
end
addpath(target);
for name = {'quenmir', 'quenmir_hessian', 'quenmir_step'}
    where = which(name{1});
    quenmir_check(strncmp(where, target, numel(target)), '%s resolves to %s', name{1}, where);
end

bitsOf = @(x) typecast(full(x(:)), 'uint64');
cases = quenmir_read_reference(getenv('QUENMIR_REFERENCE_CASES'));
for c = cases
    [out, err] = quenmir_call_checked(c.inputs, 3);
    [~, ~, v] = find(out{2});
    quenmir_check(isempty(err) && isequal(bitsOf(out{1}), bitsOf(c.outputs.constraintValues)) ...
                  && isequal(bitsOf(v), bitsOf(c.outputs.pr)) ...
                  && isequal(bitsOf(out{3}), bitsOf(c.outputs.contactGradient)), ...
                  'N = %d: the script-built module differs from the core', c.bodies);
    [out, err] = quenmir_call_checked([c.inputs {c.outputs.lambda, c.outputs.energyWeight}], 1, @quenmir_hessian);
    [~, ~, v] = find(out{1});
    quenmir_check(isempty(err) && (c.outputs.hessianJc(end) == 0 || isequal(bitsOf(v), bitsOf(c.outputs.hessianPr))), ...
                  'N = %d: the script-built quenmir_hessian differs from the core', c.bodies);
    stepArgs = cell(1, 10);
    for k = 0:9
        stepArgs{k + 1} = c.outputs.(sprintf('stepInput%d', k));
    end
    [out, err] = quenmir_call_checked(stepArgs, 8, @quenmir_step);
    quenmir_check(isempty(err) && isequal(bitsOf(out{8}), bitsOf(c.outputs.stepOutput8)) ...
                  && isequal(bitsOf(out{6}), bitsOf(c.outputs.stepOutput6)), ...
                  'N = %d: the script-built quenmir_step differs from the core', c.bodies);
end
[~, err] = quenmir_call_checked(c.inputs(1:17), 3);
quenmir_check(~isempty(err) && strcmp(err.message, 'quenmir: Wrong number of parameters'), 'count check missing');
disp('PASS test_build_quenmir');
