package {{PACKAGE}};

import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import net.minecraft.core.BlockPos;
import net.minecraft.core.particles.ParticleTypes;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.resources.ResourceKey;
import net.minecraft.resources.ResourceLocation;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.sounds.SoundEvents;
import net.minecraft.sounds.SoundSource;
import net.minecraft.world.InteractionResult;
import net.minecraft.world.entity.player.Player;
import net.minecraft.world.item.Item;
import net.minecraft.world.item.ItemStack;
import net.minecraft.world.item.Items;
import net.minecraft.world.level.Level;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.player.PlayerInteractEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    private record Rest(ResourceKey<Level> dimension, long until) {
    }

    // Blocks that converted lately and are resting until their time is up.
    private static final Map<BlockPos, Rest> RESTING = new ConcurrentHashMap<>();

    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onRightClickBlock(PlayerInteractEvent.RightClickBlock event) {
        Player player = event.getEntity();
        BlockPos pos = event.getPos();
        ResourceLocation blockKey = BuiltInRegistries.BLOCK.getKey(event.getLevel().getBlockState(pos).getBlock());
        if (!blockKey.toString().equals({{BLOCK}})) {
            return;
        }
        ItemStack held = event.getItemStack();
        if (!BuiltInRegistries.ITEM.getKey(held.getItem()).toString().equals({{INPUTITEM}})) {
            return;
        }
        if (event.getLevel() instanceof ServerLevel serverLevel) {
            long now = serverLevel.getGameTime();
            RESTING.values().removeIf(rest -> rest.until() <= now);
            Rest rest = RESTING.get(pos);
            if (rest != null && rest.dimension() == serverLevel.dimension()) {
                return;
            }
            ResourceLocation outputKey = ResourceLocation.tryParse({{OUTPUTITEM}});
            Item output = outputKey == null ? Items.AIR : @regGet(BuiltInRegistries.ITEM, outputKey);
            if (output == null || output == Items.AIR) {
                return;
            }
            if (!player.getAbilities().instabuild) {
                held.shrink(1);
            }
            ItemStack result = new ItemStack(output);
            if (!player.getInventory().add(result)) {
                player.drop(result, false);
            }
            int restTicks = {{PROCESSINGTIME}};
            if (restTicks > 0) {
                RESTING.put(pos.immutable(), new Rest(serverLevel.dimension(), now + restTicks));
            }
            serverLevel.playSound(null, pos, SoundEvents.ENCHANTMENT_TABLE_USE, SoundSource.BLOCKS, 1.0F, 1.0F);
            serverLevel.sendParticles(ParticleTypes.ENCHANT, pos.getX() + 0.5, pos.getY() + 1.2, pos.getZ() + 0.5, 20, 0.3, 0.3, 0.3, 0.5);
        }
        event.setCancellationResult(InteractionResult.SUCCESS);
        event.setCanceled(true);
    }
}
