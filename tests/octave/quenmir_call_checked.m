function [outputs, err] = quenmir_call_checked(args, nout, fn)
% QUENMIR_CALL_CHECKED  Calls quenmir(args{:}) (or FN(args{:}), FN a
% function handle such as @quenmir_step) with NOUT outputs and fails
% unless every input, and another variable sharing each input's data, is
% bit for bit unchanged afterwards, whether the call succeeded or not.
% Returns the outputs (cell) and the error caught ([] when none). With
% NOUT = 0 the call is a bare statement, and what it leaves in ans is
% returned as the one output.
if nargin < 3
    fn = @quenmir;
end
shared = args;  % shares the storage of every element with args
before = cellfun(@quenmir_snapshot, args, 'UniformOutput', false);
outputs = cell(1, nout);
err = [];
try
    switch nout
        case 0
            fn(args{:});
            if exist('ans', 'var')
                outputs = {ans}; %#ok<NOANS>
            end
        otherwise
            [outputs{:}] = fn(args{:});
    end
catch caught
    err = caught;
end
for k = 1:numel(args)
    quenmir_check(isequal(quenmir_snapshot(args{k}), before{k}), ...
                  'input %d changed by the call', k - 1);
    quenmir_check(isequal(quenmir_snapshot(shared{k}), before{k}), ...
                  'a variable sharing input %d changed by the call', k - 1);
end
end
